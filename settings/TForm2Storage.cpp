// Loading the settings window from the store, first setup, saving, cancelling and closing.
#include "settings/TForm2.h"

#include "platform/Desktop.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/Autostart.h"
#include "settings/MainWindowLink.h"
#include "settings/ScheduleLink.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTabWidget>

#include <algorithm>

namespace {

const QString outlookText = QStringLiteral("Outlook");
const QString thunderbirdText = QStringLiteral("ThunderBird");
const QString otherText = QStringLiteral("Autre");
const QString soundOnText = QStringLiteral("Alerte");
const QString startOnText = QStringLiteral("Démarrage");

// The on and off texts of the three "watch this account" values.
const QString watchOnTexts[3]
    = { QStringLiteral("verifcpt1"), QStringLiteral("cpt2verif"), QStringLiteral("3verifcpt") };
const QString watchOffTexts[3]
    = { QStringLiteral("arzrjyk"), QStringLiteral("lfjkdgs"), QStringLiteral("juntrev") };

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

// The mail client choices by their stored texts, in the order of `TForm2::MailClient` from 1.
const QString clientTexts[3] = { outlookText, thunderbirdText, otherText };

// The checks before a save leave no window without a client.
QString clientText(TForm2::MailClient client)
{
    return client == TForm2::MailClient::None ? otherText
                                              : clientTexts[static_cast<int>(client) - 1];
}

// The four fields of an account in store order, each with the name of the value that keeps it.
struct StoredField
{
    QString TForm2::AccountSettings::*field;
    QString SettingsKeys::Account::*name;
};
const StoredField storedFields[4] = {
    { &TForm2::AccountSettings::title, &SettingsKeys::Account::title },
    { &TForm2::AccountSettings::login, &SettingsKeys::Account::login },
    { &TForm2::AccountSettings::password, &SettingsKeys::Account::password },
    { &TForm2::AccountSettings::server, &SettingsKeys::Account::server },
};

// After a save has replaced the window, the tray follows the new `Form2`.
void refreshTrayAfterSave(MainWindowLink &main, const TForm2 &form2)
{
    if (main.schedule().deactivated() && form2.hasWatchedAccount()) {
        // Deactivating again rebuilds the deactivated picture from the new client's picture.
        main.schedule().clearDeactivated();
        main.Inactif();
        return;
    }
    main.ModTray();
}

void finishFirstRun(MainWindowLink &main, SharedState &state, const SettingsWindows &windows)
{
    if (!state.FirstRun)
        return;
    if (windows.Form2().hasWatchedAccount()) {
        main.schedule().startFirstCheck();
        main.ShowStatusNotice(QStringLiteral("ok"));
    } else {
        main.schedule().suspendChecks();
    }
    main.Desactiver1Click();
    state.FirstRun = false;
}

} // namespace

// The values are loaded for the controls to come; the stored passwords are protected when the
// controls take them.
void TForm2::FormCreate()
{
    m_loaded.clientPicture = m_main.pictures().Image4;
    m_state.FirstSetup = false;
    m_loaded.startHint = NotStartedHint;
    if (!loadStoredValues())
        beginFirstSetup();
    if (!hasWatchedAccount()) {
        m_main.schedule().clearDeactivated();
        m_main.Desactiver1Click();
    }
}

// The values in store order; false at an interval that is not a decimal number, where
// loading stops and the rest keeps its state at creation.
bool TForm2::loadStoredValues()
{
    loadClientChoice();
    m_loaded.otherClientName = m_store.ReadSetting(SettingsKeys::OtherClientName);
    if (!loadInterval())
        return false;
    m_loaded.soundOn = m_store.ReadSetting(SettingsKeys::SoundOn) == soundOnText;
    Label15 = m_store.ReadSetting(SettingsKeys::SoundFile);
    loadAccounts();
    loadStartWithSession();
    return true;
}

void TForm2::loadClientChoice()
{
    const QString choice = m_store.ReadSetting(SettingsKeys::MailClient);
    Label10 = m_store.ReadSetting(SettingsKeys::OtherClientProgram);
    const auto chosen = std::ranges::find(clientTexts, choice);
    if (chosen == std::end(clientTexts))
        return;
    m_loaded.client = static_cast<MailClient>(chosen - std::begin(clientTexts) + 1);
    switch (m_loaded.client) {
    case MailClient::OutlookExpress:
        m_loaded.clientPicture = m_main.pictures().Image5;
        break;
    case MailClient::ThunderBird:
        m_loaded.clientPicture = m_main.pictures().Image6;
        break;
    case MailClient::Other:
        if (takeOtherClientPictures())
            m_loaded.clientPicture = m_state.ClientIconLarge;
        break;
    case MailClient::None:
        break;
    }
}

// Any number is brought into the slider's range; this is the only place the check interval is
// set.
bool TForm2::loadInterval()
{
    bool isNumber = false;
    const int minutes = m_store.ReadSetting(SettingsKeys::CheckMinutes).toInt(&isNumber, 10);
    if (!isNumber)
        return false;
    m_loaded.minutes = std::clamp(minutes, ShortestInterval, LongestInterval);
    m_main.schedule().setCheckInterval(m_loaded.minutes);
    return true;
}

// A box is ticked only for a complete account.
void TForm2::loadAccounts()
{
    for (std::size_t i = 0; i < m_loaded.accounts.size(); ++i) {
        for (const StoredField &stored : storedFields)
            m_loaded.accounts[i].fields.*stored.field
                = m_store.ReadSetting(SettingsKeys::Accounts[i].*stored.name);
    }
    for (std::size_t i = 0; i < m_loaded.accounts.size(); ++i) {
        ControlValues::WatchedAccount &account = m_loaded.accounts[i];
        account.enabled = isComplete(account.fields);
        account.checked = account.enabled
            && m_store.ReadSetting(SettingsKeys::Accounts[i].watched) == watchOnTexts[i];
    }
}

void TForm2::loadStartWithSession()
{
    if (m_store.ReadSetting(SettingsKeys::StartWithSession) != startOnText) {
        m_loaded.startHint
            = QStringLiteral("Tarvemo ne sera pas lancé\rau démarrage de l'ordinateur");
        return;
    }
    Glyph = true;
    m_loaded.startHint = QStringLiteral(
        "Tarvemo sera lancé au\rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)");
}

void TForm2::beginFirstSetup()
{
    m_main.schedule().suspendChecks();
    m_state.FirstSetup = true;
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
    if (!valuesAreValid() || !m_store.PasswordsCanBeSaved(typedPasswords()))
        return;
    writeValues(values());
    if (m_state.FirstSetup)
        Bdr = true;
    applyStartWithSession();
    updateSetupFlags();
    // Closing replaces this window: from here on only the new `Form2` and shared objects count.
    MainWindowLink &main = m_main;
    SharedState &state = m_state;
    const SettingsWindows &windows = m_windows;
    FormClose();
    refreshTrayAfterSave(main, windows.Form2());
    finishFirstRun(main, state, windows);
}

// The first failing check is reported; nothing is written and the window stays open.
bool TForm2::valuesAreValid()
{
    QString failure;
    if (mailClient() == MailClient::None)
        failure = noClientText;
    else if (mailClient() == MailClient::Other && !QFileInfo(Label10).isFile())
        failure = missingProgramText;
    else if (soundOn() && !QFileInfo(Label15).isFile())
        failure = missingSoundText;
    if (failure.isEmpty())
        return true;
    m_desktop.prompts.warning(failure);
    PageControl1->setCurrentWidget(TabSheet1);
    return false;
}

QStringList TForm2::typedPasswords() const
{
    QStringList passwords;
    for (const ControlValues::WatchedAccount &account : values().accounts)
        passwords.append(account.fields.password);
    return passwords;
}

void TForm2::writeValues(const ControlValues &values)
{
    m_store.WriteSetting(SettingsKeys::MailClient, clientText(values.client));
    m_store.WriteSetting(SettingsKeys::OtherClientProgram, Label10);
    m_store.WriteSetting(SettingsKeys::OtherClientName, values.otherClientName);
    m_store.WriteSetting(SettingsKeys::CheckMinutes, QString::number(values.minutes));
    m_store.WriteSetting(
        SettingsKeys::SoundOn, values.soundOn ? soundOnText : QStringLiteral("aucunealerte"));
    m_store.WriteSetting(SettingsKeys::SoundFile, Label15);
    for (std::size_t i = 0; i < values.accounts.size(); ++i) {
        for (const StoredField &stored : storedFields)
            m_store.WriteSetting(
                SettingsKeys::Accounts[i].*stored.name, values.accounts[i].fields.*stored.field);
    }
    // Only the tick counts here, not whether the account is complete.
    for (std::size_t i = 0; i < values.accounts.size(); ++i)
        m_store.WriteSetting(SettingsKeys::Accounts[i].watched,
            values.accounts[i].checked ? watchOnTexts[i] : watchOffTexts[i]);
    m_store.WriteSetting(
        SettingsKeys::StartWithSession, Glyph ? startOnText : QStringLiteral("Rien"));
}

// The autostart entry changes only when the toggle was pressed or first setup ends.
void TForm2::applyStartWithSession()
{
    if (!Bdr)
        return;
    if (Glyph)
        m_store.WriteRunValue(sessionStartProgram(QCoreApplication::applicationFilePath()));
    else
        m_store.DeleteRunValue();
    Bdr = false;
}

// The first test must see `SettingsFromPrompt` as it was before this save.
void TForm2::updateSetupFlags()
{
    if (m_state.SettingsFromPrompt)
        m_state.FirstRun = true;
    if (m_state.FirstSetup)
        m_state.SettingsFromPrompt = true;
    m_state.FirstSetup = false;
}

void TForm2::Button2Click()
{
    if (m_state.FirstSetup) {
        m_main.closeMainWindow();
        return;
    }
    FormClose(SettingsClose::Cancel);
}

void TForm2::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A window that has already been replaced is only being hidden.
    if (m_windows.exists() && &m_windows.Form2() == this)
        FormClose();
}

// Every close replaces this window by one loaded from the store; during first setup it ends
// the program instead.
void TForm2::FormClose(SettingsClose close)
{
    MainWindowLink &main = m_main;
    if (m_state.FirstSetup) {
        main.closeMainWindow();
        return;
    }
    if (hasWatchedAccount()) {
        main.schedule().resumeAfterSettings(close);
        setTrayPictureFromChoice();
    } else {
        main.schedule().clearDeactivated();
        main.Desactiver1Click();
    }
    m_windows.create();
}

// The tray shows the new picture at its next update, not here.
void TForm2::setTrayPictureFromChoice()
{
    MainPictures &pictures = m_main.pictures();
    switch (mailClient()) {
    case MailClient::OutlookExpress:
        pictures.Image1 = pictures.Image2;
        break;
    case MailClient::ThunderBird:
        pictures.Image1 = pictures.Image3;
        break;
    case MailClient::Other:
        if (takeOtherClientPictures()) {
            Image4 = m_state.ClientIconSmall;
            pictures.Image1 = Image4;
        } else {
            pictures.Image1 = pictures.Icon;
        }
        break;
    case MailClient::None:
        break;
    }
}
