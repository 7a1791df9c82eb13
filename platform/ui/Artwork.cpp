#include "platform/ui/Artwork.h"

#include <QImageReader>

QPixmap ownArtwork(const QString &resourcePath)
{
    QImageReader reader(resourcePath, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
