/*
 * Works out the panel's edge and rectangle from the side where the primary screen's work area
 * falls short of its full geometry. position() reads the live screen, and fromGeometry does the
 * arithmetic on any two rectangles.
 */
#include "platform/notices/Taskbar.h"

#include <QGuiApplication>
#include <QScreen>

TaskbarPosition ScreenTaskbar::position() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the result is Unknown with empty rectangles.
    if (!screen)
        return {};
    return fromGeometry(screen->geometry(), screen->availableGeometry());
}

TaskbarPosition ScreenTaskbar::fromGeometry(const QRect &screen, const QRect &workArea)
{
    TaskbarPosition position { TaskbarPosition::Unknown, {}, screen, workArea };
    // Sides are tried bottom, top, right, left, and only the first shrunken one counts. Example: a
    // screen of 0,0–1919,1079 with a work area ending at y 1039 gives a Bottom panel from y 1040
    // to 1079.
    if (workArea.bottom() < screen.bottom()) {
        position.edge = TaskbarPosition::Bottom;
        position.taskbar
            = QRect(QPoint(screen.left(), workArea.bottom() + 1), screen.bottomRight());
    } else if (workArea.top() > screen.top()) {
        position.edge = TaskbarPosition::Top;
        position.taskbar = QRect(screen.topLeft(), QPoint(screen.right(), workArea.top() - 1));
    } else if (workArea.right() < screen.right()) {
        position.edge = TaskbarPosition::Right;
        position.taskbar = QRect(QPoint(workArea.right() + 1, screen.top()), screen.bottomRight());
    } else if (workArea.left() > screen.left()) {
        position.edge = TaskbarPosition::Left;
        position.taskbar = QRect(screen.topLeft(), QPoint(workArea.left() - 1, screen.bottom()));
    }
    return position;
}
