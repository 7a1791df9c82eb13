/*
 * Builds an icon from one picture that is already loaded plus a file path for each other pixel
 * side, and decodes each of those files through ownArtwork only the first time a request picks its
 * side. ArtworkSizesEngine keeps two maps keyed by side: m_files holds every side it can give, and
 * m_loaded caches the pictures decoded so far. bestSide picks the side for a request, and
 * actualSize, pixmap and paint all go through it, so they agree on which picture answers.
 */
#include "platform/ui/Artwork.h"

#include <QIconEngine>
#include <QImageReader>
#include <QMap>
#include <QPainter>

namespace {

class ArtworkSizesEngine : public QIconEngine
{
public:
    ArtworkSizesEngine(const QPixmap &small, const QString &pathPattern, std::span<const int> sizes)
    {
        for (const int size : sizes)
            m_files.insert(size, pathPattern.arg(size));
        m_loaded.insert(small.width(), small);
        // The small picture's side gets an empty path because its picture is already in m_loaded,
        // so loaded() never reads that path; the entry only makes bestSide consider that side.
        m_files.insert(small.width(), QString());
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Example with sides 16, 22, 24 and more: a 20x20 request covers 400, 16² is 256, too
        // small, 22² is 484, so 22 wins; 22x22 does not fit in 20x20, so 20x20 is reported.
        const QSize picture(bestSide(size), bestSide(size));
        // A larger picture is drawn shrunk into the requested box, never past it.
        return picture.boundedTo(size) == picture ? picture
                                                  : picture.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture = loaded(bestSide(size));
        // Never larger than asked, as any icon's pixmap.
        if (picture.width() > size.width() || picture.height() > size.height())
            picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal)
            return picture;
        // Disabled and selected looks come from the style, as for any other icon.
        return QIcon(picture).pixmap(picture.size(), mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // The box is scaled to device pixels, so at ratio 2 a 22 px box asks for 44 px, which
        // picks the 48 px file and shrinks it to 44.
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : m_files.keys())
            sizes.append(QSize(side, side));
        return sizes;
    }

    bool isNull() override { return m_files.isEmpty(); }
    QString key() const override { return QStringLiteral("ArtworkSizesEngine"); }
    QIconEngine *clone() const override { return new ArtworkSizesEngine(*this); }

private:
    // The smallest picture whose area covers the request's, else the largest, as Qt's own
    // icons choose.
    int bestSide(const QSize &size) const
    {
        // The area is computed in 64 bits so a huge requested size cannot overflow int; QMap keys
        // ascend, so the first side that covers it is the smallest.
        const qint64 wanted = qint64(size.width()) * size.height();
        for (const int side : m_files.keys()) {
            if (qint64(side) * side >= wanted)
                return side;
        }
        return m_files.lastKey();
    }

    QPixmap loaded(int side)
    {
        auto found = m_loaded.find(side);
        if (found == m_loaded.end())
            found = m_loaded.insert(side, ownArtwork(m_files.value(side)));
        return *found;
    }

    QMap<int, QString> m_files;
    QMap<int, QPixmap> m_loaded;
};

} // namespace

QPixmap ownArtwork(const QString &resourcePath)
{
    QImageReader reader(resourcePath, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon ownArtworkSizes(const QPixmap &small, const QString &pathPattern, std::span<const int> sizes)
{
    return QIcon(new ArtworkSizesEngine(small, pathPattern, sizes));
}
