#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class ProgramIcons;

// The main window's pictures: the current tray picture, its stock pictures and the pictures
// last taken from the other mail client's program file. The settings window changes the tray
// picture as the user picks a client.
struct MainPictures
{
    QPixmap Image1; // the current tray picture (16 x 16)
    QPixmap Image2; // small picture of the first mail client
    QPixmap Image3; // small picture of the second mail client
    QPixmap Image4; // large picture (32 x 32): no particular client
    QPixmap Image5; // large picture of the first mail client
    QPixmap Image6; // large picture of the second mail client
    QPixmap Image7; // the no-entry overlay of the deactivated picture
    QPixmap Image9; // the normal picture, kept while checks are off
    QPixmap Icon; // the program's own icon (16 x 16)

    QPixmap ClientIconLarge;
    QPixmap ClientIconSmall;
    // The same picture at every size it has, for the tray.
    QIcon ClientIcon;

    // Takes the other client's pictures from its program file; false when the file is missing
    // (a folder counts as missing) or the desktop knows no picture for it.
    bool takeOtherClientPictures(ProgramIcons &icons, const QString &program);
};
