#pragma once

#include <QColor>
#include <QRect>

// The colour the notification area shows behind the tray icon.
class ScreenColour
{
public:
    virtual ~ScreenColour() = default;
    virtual QColor underTray(const QRect &trayGeometry) = 0;
};

// The screen pixel at the icon's top-left corner when the platform lets us read it,
// otherwise the palette's window colour.
class DesktopScreenColour final : public ScreenColour
{
public:
    QColor underTray(const QRect &trayGeometry) override;
};
