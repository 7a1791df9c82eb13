#pragma once

#include "platform/notices/DesktopNotifications.h"

#include <QMetaObject>
#include <QString>

#include <memory>

class AccountStatus;
class TForm3;
struct Desktop;

// What a check hands over to be shown.
struct MailNotice
{
    QString title;
    QString text;
    int checkFailure = 0; // as `AccountStatus::CheckFailure` counts it
    qint64 total = 0; // messages waiting
};

// Shows a check's notice, or a status notice, through the first channel the desktop offers at that
// moment: its notification server, else a balloon of the tray, else the popup window.
class NotificationDispatch
{
public:
    NotificationDispatch(
        Desktop &desktop, const AccountStatus &status, const std::unique_ptr<TForm3> &popup);
    ~NotificationDispatch();
    NotificationDispatch(const NotificationDispatch &) = delete;
    NotificationDispatch &operator=(const NotificationDispatch &) = delete;

    void ShowNotification(const MailNotice &notice);
    // "ok": the program is ready; "no": it is deactivated.
    void ShowStatusNotice(const QString &kind);
    // A click on the notice shown last: false for a status notice, which opens nothing. Only
    // the first click after a status notice is taken for one.
    bool takeClickOnMailNotice();

    static constexpr int balloonTextLimit = 255;
    static constexpr int balloonTitleLimit = 63;

private:
    // The values of `StatusNotice`: the status notice to show, if any.
    enum StatusNoticeValue : int { NoStatusNotice = 0, ReadyNotice = 1, DeactivatedNotice = 2 };
    void show(MailNotice notice, StatusNoticeValue StatusNotice);
    // A balloon of the tray, else the popup window.
    void showWithoutServer(const DesktopNotifications::Notice &notice);

    Desktop &m_desktop;
    const AccountStatus &m_status;
    const std::unique_ptr<TForm3> &m_popup;
    bool m_statusNoticeShown = false;
    // The notice shown last, with its whole texts.
    DesktopNotifications::Notice m_lastNotice;
    qint64 m_lastTotal = 0; // of the notice shown last
    QMetaObject::Connection m_serverFailure;
};
