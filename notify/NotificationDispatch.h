#pragma once

#include "platform/notices/DesktopNotifications.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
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
    QList<int> accountsWithMail {}; // the accounts (1 to 3) whose waiting mail it counts
};

// Shows a check's notice, or a status notice, through the first channel the desktop offers at that
// moment: its notification server, else a balloon of the tray, else the popup window. The popup
// window is made the first time a notice goes to it: a desktop whose server or tray shows the
// notices never loads it.
class NotificationDispatch
{
public:
    // Connects a popup window as it is made.
    using PopupMade = std::function<void(TForm3 &popup)>;

    NotificationDispatch(Desktop &desktop, const AccountStatus &status,
        std::unique_ptr<TForm3> &popup, PopupMade popupMade = {});
    ~NotificationDispatch();
    NotificationDispatch(const NotificationDispatch &) = delete;
    NotificationDispatch &operator=(const NotificationDispatch &) = delete;

    void ShowNotification(const MailNotice &notice);
    // "ok": the program is ready; "no": it is deactivated.
    void ShowStatusNotice(const QString &kind);
    // All mail of the account (1 to 3) was read elsewhere: a mail notice still shown whose
    // every account's mail has now been read is withdrawn, from the server or the popup window.
    void mailReadElsewhere(int account);
    // A click on the notice shown last: false for a status notice, which opens nothing. Only
    // the first click after a status notice is taken for one.
    bool takeClickOnMailNotice();
    // The popup window, made now if no notice has needed it yet.
    TForm3 &popupWindow();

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
    std::unique_ptr<TForm3> &m_popup;
    PopupMade m_popupMade;
    bool m_statusNoticeShown = false;
    // The notice shown last, with its whole texts.
    DesktopNotifications::Notice m_lastNotice;
    qint64 m_lastTotal = 0; // of the notice shown last
    // The accounts whose unread mail the notice shown last still counts; none for a status
    // notice or a failure, which stay.
    QList<int> m_unreadAccounts;
    QMetaObject::Connection m_serverFailure;
};
