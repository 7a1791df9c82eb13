#include "notify/MailClientLauncher.h"

#include "platform/Desktop.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"

#include <QFileInfo>
#include <QRadioButton>

namespace {

const QString noClientDefined = QStringLiteral("\rAucun logiciel de messagerie n'a été défini !");
const QString otherClientMissing = QStringLiteral(
    "Impossible d'ouvrir le logiciel de messagerie sélectionné !\rVérifiez qu'il est bien "
    "installé sur votre ordinateur. Sinon\rutilisez l'option \"Autre / Nom\" pour le "
    "sélectionner.");
const QString startFailed = QStringLiteral(
    "Impossible d'ouvrir le logiciel de messagerie sélectionné !\rVérifiez qu'il est bien "
    "installé sur votre ordinateur.\rSinon sélectionnez-le avec l'option \"Autre / Nom\".");

} // namespace

MailClientLauncher::MailClientLauncher(Desktop &desktop, SharedState &state,
                                       SettingsWindows &windows)
    : m_desktop(desktop)
    , m_state(state)
    , m_windows(windows)
{
}

void MailClientLauncher::ResolveMailClient()
{
    const TForm2 &form = m_windows.Form2();
    if (form.RadioButton1->isChecked())
        m_state.MailClientCommand = QStringLiteral("msimn.exe");
    else if (form.RadioButton2->isChecked())
        m_state.MailClientCommand = QStringLiteral("thunderbird.exe");
    else if (form.RadioButton3->isChecked())
        m_state.MailClientCommand = QFileInfo(form.Label10).isFile() ? form.Label10 : missingMarker;
}

// No client was ever chosen (before the first setup is saved): say so instead of starting nothing.
bool MailClientLauncher::launch()
{
    if (m_state.MailClientCommand.isEmpty()) {
        m_desktop.prompts.warning(noClientDefined);
        return true;
    }
    return m_desktop.shell.startProgram(m_state.MailClientCommand);
}

void MailClientLauncher::StartMailClient()
{
    ResolveMailClient();
    if (m_state.MailClientCommand == missingMarker)
        m_desktop.prompts.warning(noClientDefined);
    else if (!launch())
        m_desktop.prompts.warning(startFailed);
}

void MailClientLauncher::OpenMailClient()
{
    if (m_state.CheckFailure != 1 && !m_state.StatusNoticeShown) {
        ResolveMailClient();
        if (m_state.MailClientCommand == missingMarker)
            m_desktop.prompts.warning(otherClientMissing);
        else if (!launch())
            m_desktop.prompts.warning(startFailed);
    }
    m_state.StatusNoticeShown = false;
}
