#include "notify/NotificationDispatch.h"

#include "notify/TForm3.h"
#include "platform/Desktop.h"
#include "platform/TextBreaks.h"
#include "platform/tray/TrayHost.h"
#include "settings/SharedState.h"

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
    notice.title = leftCharacters(notice.title, NotificationDispatch::balloonTitleLimit);
    notice.text = leftCharacters(notice.text, NotificationDispatch::balloonTextLimit);
    return notice;
}

} // namespace

NotificationDispatch::NotificationDispatch(
    Desktop &desktop, SharedState &state, const std::unique_ptr<TForm3> &popup)
    : m_desktop(desktop)
    , m_state(state)
    , m_popup(popup)
{
    // A notice the server did not take goes to the next channel.
    m_serverFailure = QObject::connect(&desktop.notifications, &DesktopNotifications::failed,
        &desktop.notifications, [this] { showWithoutServer(m_lastNotice); });
}

NotificationDispatch::~NotificationDispatch()
{
    QObject::disconnect(m_serverFailure);
}

void NotificationDispatch::ShowNotification()
{
    if (m_popup && m_popup->isVisible())
        m_popup->close();

    if (m_state.CheckFailure == SharedState::EveryAccountFailed)
        m_state.NotifyText = connectionText;
    if (m_state.StatusNotice == SharedState::ReadyNotice)
        m_state.NotifyText = readyText;
    else if (m_state.StatusNotice == SharedState::DeactivatedNotice)
        m_state.NotifyText = deactivatedText;

    const bool failed = m_state.anyAccountFailed();
    const bool statusNotice = m_state.statusNoticePending();
    if (failed)
        m_state.NotifyTitle = QStringLiteral("Vérification impossible");
    if (statusNotice)
        m_state.NotifyTitle = QStringLiteral("Tarvemo");

    // Only a click on a status notice opens nothing: any other notice that replaces one must be
    // clickable at once.
    if (!statusNotice)
        m_state.StatusNoticeShown = false;

    m_lastNotice = { m_state.NotifyTitle, m_state.NotifyText, failed,
        !statusNotice && m_state.NewMailTotal > 0 };
    if (m_desktop.notifications.serverAvailable()) {
        m_desktop.notifications.show(balloonSized(m_lastNotice));
    } else {
        showWithoutServer(m_lastNotice);
    }
    m_state.StatusNotice = SharedState::NoStatusNotice;
}

void NotificationDispatch::showWithoutServer(const DesktopNotifications::Notice &notice)
{
    if (m_desktop.tray.balloonsAvailable()) {
        const DesktopNotifications::Notice balloon = balloonSized(notice);
        m_desktop.tray.showBalloon(balloon.title, balloon.text, balloon.warning);
    } else if (m_popup) {
        m_popup->showNotification(notice.title, notice.text);
    }
}

void NotificationDispatch::ShowStatusNotice(const QString &kind)
{
    if (kind == u"ok")
        m_state.StatusNotice = SharedState::ReadyNotice;
    else if (kind == u"no")
        m_state.StatusNotice = SharedState::DeactivatedNotice;
    m_state.StatusNoticeShown = true;
    ShowNotification();
    m_state.SettingsFromPrompt = false;
}
