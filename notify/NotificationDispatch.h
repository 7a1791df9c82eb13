#pragma once

#include <QString>

#include <memory>

class TForm3;
struct Desktop;
struct SharedState;

// Shows the shared notification as a balloon, or in the popup window where the desktop has
// no balloons.
class NotificationDispatch
{
public:
    NotificationDispatch(
        Desktop &desktop, SharedState &state, const std::unique_ptr<TForm3> &popup);

    void ShowNotification();
    void ShowStatusNotice(const QString &kind);

    static constexpr int balloonTextLimit = 255;
    static constexpr int balloonTitleLimit = 63;

private:
    Desktop &m_desktop;
    SharedState &m_state;
    const std::unique_ptr<TForm3> &m_popup;
};
