#pragma once

#include <QPixmap>
#include <QString>

class ScheduleLink;

// The main window's pictures: the current tray picture and its stock pictures.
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
};

// What the settings window and the notification parts use of the main window.
class MainWindowLink
{
public:
    virtual ScheduleLink &schedule() = 0;
    virtual MainPictures &pictures() = 0;

    virtual void Desactiver1Click() = 0;
    virtual void Inactif() = 0;
    virtual void ModTray() = 0;
    virtual void ShowStatusNotice(const QString &kind) = 0;
    // Closing the main window ends the program.
    virtual void closeMainWindow() = 0;

protected:
    ~MainWindowLink() = default;
};
