/*
 * Samples the screen pixel at the tray icon's top-left corner. It gives the palette's window
 * colour instead for an invalid rect, a point on no screen, or a failed grab.
 */
#include "platform/tray/ScreenColour.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

QColor DesktopScreenColour::underTray(const QRect &trayGeometry)
{
    const QColor fallback = QGuiApplication::palette().color(QPalette::Window);
    if (!trayGeometry.isValid())
        return fallback;
    QScreen *screen = QGuiApplication::screenAt(trayGeometry.topLeft());
    if (!screen)
        return fallback;
    // grabWindow with window 0 takes coordinates within the screen.
    const QPoint local = trayGeometry.topLeft() - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    return pixel.isNull() ? fallback : pixel.pixelColor(0, 0);
}
