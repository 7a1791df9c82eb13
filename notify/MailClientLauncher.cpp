/*
 * Maps the configured mail client to a command, then starts it through the desktop shell, warning
 * the user in French when nothing starts. StartMailClient and OpenMailClient both call
 * ResolveMailClient before launching, so the command follows the current configuration. They
 * differ in the warning given when the "Other" program is missing, and OpenMailClient does nothing
 * when every account of the last check failed. launch throttles repeated requests through
 * startAllowed, then tries the command as a program and falls back to installed desktop
 * applications.
 */
#include "notify/MailClientLauncher.h"

#include "platform/Desktop.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/Shell.h"
#include "settings/AccountStatus.h"
#include "settings/Configuration.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString noClientDefined = QStringLiteral("\rAucun logiciel de messagerie n'a été défini !");
const QString otherClientMissing = QStringLiteral(
    "Impossible d'ouvrir le logiciel de messagerie sélectionné !\rVérifiez qu'il est bien "
    "installé sur votre ordinateur. Sinon\rutilisez l'option \"Autre / Nom\" pour le "
    "sélectionner.");
const QString startFailed = QStringLiteral(
    "Impossible d'ouvrir le logiciel de messagerie sélectionné !\rVérifiez qu'il est bien "
    "installé sur votre ordinateur.\rSinon sélectionnez-le avec l'option \"Autre / Nom\".");
const QString outlookProgram = QStringLiteral("msimn.exe");
const QString thunderbirdProgram = QStringLiteral("thunderbird.exe");
// Thunderbird's desktop entries as Debian, Flathub, Snap and Mozilla's own packages name them.
const QStringList thunderbirdEntries { QStringLiteral("thunderbird.desktop"),
    QStringLiteral("org.mozilla.Thunderbird.desktop"),
    QStringLiteral("net.thunderbird.Thunderbird.desktop"),
    QStringLiteral("thunderbird_thunderbird.desktop") };

} // namespace

MailClientLauncher::MailClientLauncher(
    Desktop &desktop, const Configuration &configuration, const AccountStatus &status)
    : m_desktop(desktop)
    , m_configuration(configuration)
    , m_status(status)
{ }

void MailClientLauncher::ResolveMailClient()
{
    switch (m_configuration.mailClient) {
    case Configuration::MailClient::OutlookExpress:
        m_mailClientCommand = outlookProgram;
        break;
    case Configuration::MailClient::ThunderBird:
        m_mailClientCommand = thunderbirdProgram;
        break;
    case Configuration::MailClient::Other: {
        const QString &program = m_configuration.otherClientProgram;
        // An "Other" program that is not an existing file becomes missingMarker, which both
        // callers test before launch, so no start is attempted for it.
        m_mailClientCommand = QFileInfo(program).isFile() ? program : missingMarker;
        break;
    }
    // None leaves m_mailClientCommand as it was; an empty command makes launch warn that no client
    // is defined.
    case Configuration::MailClient::None:
        break;
    }
}

bool MailClientLauncher::startAllowed()
{
    // With the default 1000 ms gap, a start at t=0 is allowed, a request at t=400 is refused, and
    // one at t=1200 is allowed and restarts the timer. Refused requests do not restart it. The log
    // line appears once per run of refusals, because only an allowed start resets m_ignoredLogged.
    if (m_lastStart.isValid() && m_lastStart.elapsed() < m_minimumStartGap.count()) {
        if (!m_ignoredLogged)
            qInfo("mail program asked for again within a second: ignored");
        m_ignoredLogged = true;
        return false;
    }
    m_lastStart.start();
    m_ignoredLogged = false;
    return true;
}

// No client was ever chosen (before the first setup is saved): say so instead of starting
// nothing. A request inside the gap after a start is done already.
bool MailClientLauncher::launch()
{
    // A throttled request reports success, so callers show no start-failure warning for it.
    if (!startAllowed())
        return true;
    if (m_mailClientCommand.isEmpty()) {
        m_desktop.prompts.warning(noClientDefined);
        return true;
    }
    // The desktop-application fallback runs only when startProgram reports failure.
    return m_desktop.shell.startProgram(m_mailClientCommand) || startInstalledApplication();
}

// Linux has no program named after Outlook Express: its choice opens the desktop's own mail
// program. Thunderbird installed as a Flatpak or a Snap has no "thunderbird" on PATH, only its
// desktop entry.
bool MailClientLauncher::startInstalledApplication()
{
    Shell &shell = m_desktop.shell;
    if (m_mailClientCommand == outlookProgram) {
        const QString mailProgram = shell.defaultMailApplication();
        return !mailProgram.isEmpty() && shell.startApplication(mailProgram);
    }
    if (m_mailClientCommand == thunderbirdProgram) {
        // any_of stops at the first entry that starts, so one request launches at most one of
        // these entries.
        return std::any_of(thunderbirdEntries.cbegin(), thunderbirdEntries.cend(),
            [&shell](const QString &entry) { return shell.startApplication(entry); });
    }
    return false;
}

void MailClientLauncher::StartMailClient()
{
    ResolveMailClient();
    if (m_mailClientCommand == missingMarker)
        m_desktop.prompts.warning(noClientDefined);
    else if (!launch())
        m_desktop.prompts.warning(startFailed);
}

void MailClientLauncher::OpenMailClient()
{
    // When every account failed, no client opens and no warning is shown.
    if (m_status.CheckFailure() == AccountStatus::EveryAccountFailed)
        return;
    ResolveMailClient();
    if (m_mailClientCommand == missingMarker)
        m_desktop.prompts.warning(otherClientMissing);
    else if (!launch())
        m_desktop.prompts.warning(startFailed);
}
