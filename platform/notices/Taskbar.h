#pragma once

#include <QRect>

// Where the desktop's panel (taskbar) sits on the primary screen.
struct TaskbarPosition
{
    enum Edge { Left = 0, Top = 1, Right = 2, Bottom = 3, Unknown = -1 };
    int edge = Unknown;
    QRect taskbar; // the panel's rectangle
    QRect screen; // the whole screen
    QRect workArea; // the screen less the panel
};

class Taskbar
{
public:
    virtual ~Taskbar() = default;
    virtual TaskbarPosition position() const = 0;
};

// Compares the primary screen's geometry with its available geometry: the side where they
// differ is the panel's edge.
class ScreenTaskbar final : public Taskbar
{
public:
    TaskbarPosition position() const override;
    static TaskbarPosition fromGeometry(const QRect &screen, const QRect &workArea);
};
