#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <span>

// One of the program's own PNG pictures, compiled into it. Naming the format and turning off
// detection keeps Qt from loading every image format plugin to ask whether it reads PNG.
QPixmap ownArtwork(const QString &resourcePath);

// One picture drawn at several sizes: `small`, already loaded, and the file `pathPattern` names
// for each other size ("%1" is the size in pixels). Each size is decoded the first time it is
// asked for, so a notification area that shows one size never decodes the others.
QIcon ownArtworkSizes(const QPixmap &small, const QString &pathPattern, std::span<const int> sizes);
