// Loading the settings window from the store, first setup, saving, cancelling and closing.
#include "settings/TForm2.h"

#include "platform/Desktop.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/Autostart.h"
#include "settings/MainPictures.h"
#include "settings/SettingsStore.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTabWidget>

namespace {

const QString welcomeText
    = QStringLiteral("Bienvenue ! Vous utilisez Tarvemo pour la première fois.\r"
                     "Merci de configurer avec attention la fenêtre qui va suivre.\r"
                     "Laissez votre souris sur un élément pour obtenir de l'aide.\r\r"
                     "NB : pensez à configurer votre Pare-feu (Firewall) pour\r"
                     "permettre au logiciel de vérifier l'arrivée des messages.");
const QString noClientText
    = QStringLiteral("Ooops ! Vous n'avez pas choisi de logiciel de messagerie !\r"
                     "Merci d'en sélectionner un dans l'onglet \"Réglages\".");
const QString missingProgramText
    = QStringLiteral("Ooops ! Vous avez sélectionné \"Autre\" logiciel de messagerie\r"
                     "mais aucun logiciel n'a été choisi (ou l'ancien n'existe plus) !\r"
                     "Merci d'en sélectionner un nouveau (clic sur dossier jaune)");
const QString missingSoundText
    = QStringLiteral("Ooops ! Vous avez Coché \"Oui\" pour jouer un son quand\r"
                     "un email est disponible... mais aucun son n'a été choisi !");

} // namespace

// The values are loaded for the controls to come; the stored passwords are protected when the
// controls take them.
void TForm2::FormCreate()
{
    m_firstSetup = false;
    const bool loaded = m_configuration.load(m_store);
    loadClientPicture();
    if (loaded)
        Q_EMIT intervalLoaded(m_configuration.minutes);
    else
        beginFirstSetup();
    if (!m_configuration.hasWatchedAccount())
        Q_EMIT nothingWatched();
}

void TForm2::loadClientPicture()
{
    m_loadedClientPicture = m_pictures.Image4;
    switch (m_configuration.mailClient) {
    case Configuration::MailClient::OutlookExpress:
        m_loadedClientPicture = m_pictures.Image5;
        break;
    case Configuration::MailClient::ThunderBird:
        m_loadedClientPicture = m_pictures.Image6;
        break;
    case Configuration::MailClient::Other:
        if (m_pictures.takeOtherClientPictures(
                m_desktop.programIcons, m_configuration.otherClientProgram))
            m_loadedClientPicture = m_pictures.ClientIconLarge;
        break;
    case Configuration::MailClient::None:
        break;
    }
}

void TForm2::beginFirstSetup()
{
    Q_EMIT firstSetupStarted();
    m_firstSetup = true;
    m_desktop.prompts.information(welcomeText);
    ensureControls();
    PageControl1->setCurrentWidget(TabSheet1);
    show();
    raise();
    activateWindow();
    m_store.DeleteRunValueSilently();
}

void TForm2::Button1Click()
{
    if (!valuesAreValid() || !m_store.PasswordsCanBeSaved(typedSecrets()))
        return;
    m_configuration.save(m_store);
    if (m_firstSetup)
        Bdr = true;
    applyStartWithSession();
    const bool afterFirstSetup = std::exchange(m_firstSetup, false);
    FormClose();
    Q_EMIT saved(afterFirstSetup);
}

// The first failing check is reported; nothing is written and the window stays open.
bool TForm2::valuesAreValid()
{
    const Configuration &typed = m_configuration;
    QString failure;
    if (typed.mailClient == Configuration::MailClient::None)
        failure = noClientText;
    else if (typed.mailClient == Configuration::MailClient::Other
        && !QFileInfo(typed.otherClientProgram).isFile())
        failure = missingProgramText;
    else if (typed.soundOn && !QFileInfo(typed.soundFile).isFile())
        failure = missingSoundText;
    if (failure.isEmpty())
        return true;
    m_desktop.prompts.warning(failure);
    PageControl1->setCurrentWidget(TabSheet1);
    return false;
}

QStringList TForm2::typedSecrets() const
{
    QStringList secrets;
    for (const Configuration::Account &account : m_configuration.accounts)
        secrets << account.password << account.refreshToken;
    return secrets;
}

// The autostart entry changes only when the toggle was pressed or first setup ends.
void TForm2::applyStartWithSession()
{
    if (!Bdr)
        return;
    if (m_configuration.startWithSession)
        m_store.WriteRunValue(sessionStartProgram(QCoreApplication::applicationFilePath()));
    else
        m_store.DeleteRunValue();
    Bdr = false;
}

void TForm2::Button2Click()
{
    FormClose(SettingsClose::Cancel);
}

void TForm2::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A window that has closed already is only being hidden.
    if (!m_closed)
        FormClose();
}

// The main window replaces a closed window by one loaded from the store; during first setup
// leaving the window ends the program instead.
void TForm2::FormClose(SettingsClose close)
{
    m_closed = true;
    if (m_firstSetup)
        Q_EMIT firstSetupAbandoned();
    else
        Q_EMIT closed(close);
}
