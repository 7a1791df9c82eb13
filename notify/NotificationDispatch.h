#pragma once

#include "platform/notices/DesktopNotifications.h"

#include <QMetaObject>
#include <QString>

#include <memory>

class TForm3;
struct Desktop;
struct SharedState;

// Shows the shared notification through the first channel the desktop offers at that moment:
// its notification server, else a balloon of the tray, else the popup window.
class NotificationDispatch
{
public:
    NotificationDispatch(
        Desktop &desktop, SharedState &state, const std::unique_ptr<TForm3> &popup);
    ~NotificationDispatch();
    NotificationDispatch(const NotificationDispatch &) = delete;
    NotificationDispatch &operator=(const NotificationDispatch &) = delete;

    void ShowNotification();
    void ShowStatusNotice(const QString &kind);

    static constexpr int balloonTextLimit = 255;
    static constexpr int balloonTitleLimit = 63;

private:
    // A balloon of the tray, else the popup window.
    void showWithoutServer(const DesktopNotifications::Notice &notice);

    Desktop &m_desktop;
    SharedState &m_state;
    const std::unique_ptr<TForm3> &m_popup;
    // The notice shown last, with its whole texts.
    DesktopNotifications::Notice m_lastNotice;
    QMetaObject::Connection m_serverFailure;
};
