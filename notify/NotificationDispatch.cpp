#include "notify/NotificationDispatch.h"

#include "notify/TForm3.h"
#include "platform/Desktop.h"
#include "platform/TextBreaks.h"
#include "platform/TrayHost.h"
#include "settings/SharedState.h"

namespace {

const QString connectionText = QStringLiteral(
    "Vérifiez votre connexion internet\rou vos paramètres de messagerie\r(identifiant, mot de "
    "passe, etc...)\r\rVérifiez aussi qu'un Pare-feu ne\rbloque pas ce logiciel...");
const QString readyText = QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi...");
const QString deactivatedText = QStringLiteral("Le logiciel est réduit ici\rmais désactivé...");

} // namespace

NotificationDispatch::NotificationDispatch(
    Desktop &desktop, SharedState &state, const std::unique_ptr<TForm3> &popup)
    : m_desktop(desktop)
    , m_state(state)
    , m_popup(popup)
{ }

void NotificationDispatch::ShowNotification()
{
    if (m_popup && m_popup->isVisible())
        m_popup->close();

    if (m_state.CheckFailure == 1)
        m_state.NotifyText = connectionText;
    if (m_state.StatusNotice == 1)
        m_state.NotifyText = readyText;
    else if (m_state.StatusNotice == 2)
        m_state.NotifyText = deactivatedText;

    const bool failed = m_state.CheckFailure == 1 || m_state.CheckFailure == 2;
    if (failed)
        m_state.NotifyTitle = QStringLiteral("Vérification impossible");
    if (m_state.StatusNotice == 1 || m_state.StatusNotice == 2)
        m_state.NotifyTitle = QStringLiteral("Tarvemo");

    if (m_desktop.tray.balloonsAvailable()) {
        m_desktop.tray.showBalloon(leftCharacters(m_state.NotifyTitle, balloonTitleLimit),
            leftCharacters(m_state.NotifyText, balloonTextLimit), failed);
    } else if (m_popup) {
        m_popup->showNotification(m_state.NotifyTitle, m_state.NotifyText);
    }
    m_state.StatusNotice = 0;
}

void NotificationDispatch::ShowStatusNotice(const QString &kind)
{
    if (kind == u"ok")
        m_state.StatusNotice = 1;
    else if (kind == u"no")
        m_state.StatusNotice = 2;
    m_state.StatusNoticeShown = true;
    ShowNotification();
    m_state.SettingsFromPrompt = false;
}
