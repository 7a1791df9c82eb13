/*
 * Routes mail notices and status notices to the desktop's notification server, else a tray
 * balloon, else a popup window made on first use. show rewrites the title and text for failures
 * and status notices, stores the result in m_lastNotice, and hands it to the first available
 * channel. When the server later emits failed, that stored notice is sent again without the
 * server. m_unreadAccounts and m_statusNoticeShown carry state from each notice to later calls of
 * mailReadElsewhere and takeClickOnMailNotice.
 */
#include "notify/NotificationDispatch.h"

#include "notify/TForm3.h"
#include "platform/Desktop.h"
#include "platform/TextBreaks.h"
#include "platform/tray/TrayHost.h"
#include "settings/AccountStatus.h"

namespace {

const QString connectionText = QStringLiteral(
    "Vérifiez votre connexion internet\rou vos paramètres de messagerie\r(identifiant, mot de "
    "passe, etc...)\r\rVérifiez aussi qu'un Pare-feu ne\rbloque pas ce logiciel...");
const QString readyText = QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi...");
const QString deactivatedText = QStringLiteral("Le logiciel est réduit ici\rmais désactivé...");

// A balloon holds the first 63 characters of the title and 255 of the text; the notification
// server's notice stands in for the balloon and is cut alike.
DesktopNotifications::Notice balloonSized(DesktopNotifications::Notice notice)
{
    // For example, a 300-character text keeps its first 255 characters. The popup window gets the
    // whole texts, because showWithoutServer cuts only what goes to a balloon.
    notice.title = leftCharacters(notice.title, NotificationDispatch::balloonTitleLimit);
    notice.text = leftCharacters(notice.text, NotificationDispatch::balloonTextLimit);
    return notice;
}

} // namespace

NotificationDispatch::NotificationDispatch(Desktop &desktop, const AccountStatus &status,
    std::unique_ptr<TForm3> &popup, PopupMade popupMade)
    : m_desktop(desktop)
    , m_status(status)
    , m_popup(popup)
    , m_popupMade(std::move(popupMade))
{
    // A notice the server did not take goes to the next channel.
    m_serverFailure = QObject::connect(&desktop.notifications, &DesktopNotifications::failed,
        &desktop.notifications, [this] { showWithoutServer(m_lastNotice); });
}

NotificationDispatch::~NotificationDispatch()
{
    QObject::disconnect(m_serverFailure);
}

void NotificationDispatch::ShowNotification(const MailNotice &notice)
{
    show(notice, NoStatusNotice);
}

void NotificationDispatch::show(MailNotice notice, StatusNoticeValue StatusNotice)
{
    // A popup still on screen is closed first, whichever channel the new notice takes.
    if (m_popup && m_popup->isVisible())
        m_popup->close();

    if (notice.checkFailure == AccountStatus::EveryAccountFailed)
        notice.text = connectionText;
    // The status text and title are assigned after the failure ones, so they win. A ready notice
    // after a check where every account failed shows readyText under "Tarvemo", yet it still
    // carries the failure's warning flag.
    if (StatusNotice == ReadyNotice)
        notice.text = readyText;
    else if (StatusNotice == DeactivatedNotice)
        notice.text = deactivatedText;

    const bool failed = notice.checkFailure == AccountStatus::EveryAccountFailed
        || notice.checkFailure == AccountStatus::SomeAccountsFailed;
    const bool statusNotice = StatusNotice != NoStatusNotice;
    if (failed)
        notice.title = QStringLiteral("Vérification impossible");
    if (statusNotice)
        notice.title = QStringLiteral("Tarvemo");

    // Only a click on a status notice opens nothing: any other notice that replaces one must be
    // clickable at once.
    if (!statusNotice)
        m_statusNoticeShown = false;

    // The last field is true only for a mail notice counting at least one message.
    m_lastNotice = { notice.title, notice.text, failed, !statusNotice && notice.total > 0 };
    // Status notices and failures get an empty list, so mailReadElsewhere finds nothing to remove
    // and never withdraws them.
    m_unreadAccounts = statusNotice || failed ? QList<int>() : notice.accountsWithMail;
    m_lastTotal = notice.total;
    if (m_desktop.notifications.serverAvailable()) {
        m_desktop.notifications.show(balloonSized(m_lastNotice));
    } else {
        showWithoutServer(m_lastNotice);
    }
}

void NotificationDispatch::showWithoutServer(const DesktopNotifications::Notice &notice)
{
    if (m_desktop.tray.balloonsAvailable()) {
        const DesktopNotifications::Notice balloon = balloonSized(notice);
        m_desktop.tray.showBalloon(balloon.title, balloon.text, balloon.warning);
    } else {
        popupWindow().showNotification(notice.title, notice.text, m_lastTotal, notice.warning);
    }
}

TForm3 &NotificationDispatch::popupWindow()
{
    if (!m_popup) {
        m_popup = std::make_unique<TForm3>(m_desktop);
        if (m_popupMade)
            m_popupMade(*m_popup);
    }
    return *m_popup;
}

// A status notice has its own title and text, and the last check's failure mark.
void NotificationDispatch::ShowStatusNotice(const QString &kind)
{
    // Any kind other than "ok" or "no" maps to NoStatusNotice.
    const StatusNoticeValue StatusNotice = kind == u"ok" ? ReadyNotice
        : kind == u"no"                                  ? DeactivatedNotice
                                                         : NoStatusNotice;
    m_statusNoticeShown = true;
    // The notice has an empty title and text, a total of 0 and the current failure count, so show
    // supplies the texts.
    show({ {}, {}, m_status.CheckFailure() }, StatusNotice);
}

void NotificationDispatch::mailReadElsewhere(int account)
{
    // Nothing closes unless the account was listed and was the last one left. With accounts {1,
    // 3}, reading account 1 leaves {3}; reading account 3 then empties the list and withdraws the
    // notice.
    if (!m_unreadAccounts.removeOne(account) || !m_unreadAccounts.isEmpty())
        return;
    if (m_desktop.notifications.serverAvailable())
        m_desktop.notifications.close();
    if (m_popup && m_popup->isVisible())
        m_popup->close();
}

bool NotificationDispatch::takeClickOnMailNotice()
{
    // std::exchange clears the flag and returns its old value. After a status notice the first
    // click returns false, and later clicks return true.
    return !std::exchange(m_statusNoticeShown, false);
}
