#pragma once

#include <QPixmap>
#include <QString>

// One of the program's own PNG pictures, compiled into it. Naming the format and turning off
// detection keeps Qt from loading every image format plugin to ask whether it reads PNG.
QPixmap ownArtwork(const QString &resourcePath);
