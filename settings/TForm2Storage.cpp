// Loading the settings window from the store, first setup, saving, cancelling and closing.
#include "settings/TForm2.h"

#include "platform/Desktop.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/Autostart.h"
#include "platform/ui/Artwork.h"
#include "settings/MainWindowLink.h"
#include "settings/ScheduleLink.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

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

QCursor handCursor()
{
    return QCursor(ownArtwork(QStringLiteral(":/settings/hand-cursor-32.png")), 6, 1);
}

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

void TForm2::FormCreate()
{
    Image1->setPixmap(m_main.pictures().Image4);
    Image3->setCursor(handCursor());
    m_state.FirstSetup = false;
    setHint(SpeedButton3, NotStartedHint);
    if (!loadStoredValues())
        beginFirstSetup();
    if (!hasWatchedAccount()) {
        m_main.schedule().clearDeactivated();
        m_main.Desactiver1Click();
    }
    protectStoredPasswords();
}

// The values in store order; false at an interval that is not a decimal number, where
// loading stops and the rest keeps its state at creation.
bool TForm2::loadStoredValues()
{
    loadClientChoice();
    Edit5->setText(m_store.ReadSetting(SettingsKeys::OtherClientName));
    if (!loadInterval())
        return false;
    CheckBox4->setChecked(m_store.ReadSetting(SettingsKeys::SoundOn) == soundOnText);
    Label15 = m_store.ReadSetting(SettingsKeys::SoundFile);
    loadAccounts();
    loadStartWithSession();
    return true;
}

void TForm2::loadClientChoice()
{
    const QString choice = m_store.ReadSetting(SettingsKeys::MailClient);
    Label10 = m_store.ReadSetting(SettingsKeys::OtherClientProgram);
    if (choice == outlookText) {
        RadioButton1->setChecked(true);
        Image1->setPixmap(m_main.pictures().Image5);
    } else if (choice == thunderbirdText) {
        RadioButton2->setChecked(true);
        Image1->setPixmap(m_main.pictures().Image6);
    } else if (choice == otherText) {
        RadioButton3->setChecked(true);
        Image1->setPixmap(
            takeOtherClientPictures() ? m_state.ClientIconLarge : m_main.pictures().Image4);
    }
}

// The slider brings any number into 1..15; this is the only place the check interval is set.
bool TForm2::loadInterval()
{
    bool isNumber = false;
    const int minutes = m_store.ReadSetting(SettingsKeys::CheckMinutes).toInt(&isNumber, 10);
    if (!isNumber)
        return false;
    TrackBar1->setValue(minutes);
    Label5->setText(QStringLiteral("%1 min").arg(TrackBar1->value()));
    m_main.schedule().setCheckInterval(TrackBar1->value());
    return true;
}

// Filling the edits runs the readiness rule, so a box is ticked only for a complete account.
void TForm2::loadAccounts()
{
    for (const auto &[edit, name] : storedAccountEdits())
        edit->setText(m_store.ReadSetting(name));
    for (int i = 0; i < 3; ++i) {
        const Account account = accounts()[i];
        if (m_store.ReadSetting(SettingsKeys::Accounts[i].watched) == watchOnTexts[i]
            && account.box->isEnabled())
            account.box->setChecked(true);
    }
}

std::array<std::pair<QLineEdit *, QString>, 12> TForm2::storedAccountEdits() const
{
    std::array<std::pair<QLineEdit *, QString>, 12> edits;
    auto next = edits.begin();
    for (int i = 0; i < 3; ++i) {
        const Account account = accounts()[i];
        const SettingsKeys::Account &names = SettingsKeys::Accounts[i];
        *next++ = { account.name, names.title };
        *next++ = { account.login, names.login };
        *next++ = { account.password, names.password };
        *next++ = { account.server, names.server };
    }
    return edits;
}

void TForm2::loadStartWithSession()
{
    if (m_store.ReadSetting(SettingsKeys::StartWithSession) != startOnText) {
        setHint(SpeedButton3,
            QStringLiteral("Tarvemo ne sera pas lancé\rau démarrage de l'ordinateur"));
        return;
    }
    Glyph = true;
    SpeedButton3->setIcon(QIcon(Image6));
    setHint(SpeedButton3,
        QStringLiteral(
            "Tarvemo sera lancé au\rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)"));
}

void TForm2::beginFirstSetup()
{
    m_main.schedule().suspendChecks();
    m_state.FirstSetup = true;
    m_desktop.prompts.information(welcomeText);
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
    writeValues();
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
    if (!RadioButton1->isChecked() && !RadioButton2->isChecked() && !RadioButton3->isChecked())
        failure = noClientText;
    else if (RadioButton3->isChecked() && !QFileInfo(Label10).isFile())
        failure = missingProgramText;
    else if (CheckBox4->isChecked() && !QFileInfo(Label15).isFile())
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
    for (const Account &account : accounts())
        passwords.append(account.password->text());
    return passwords;
}

void TForm2::writeValues()
{
    const QString choice = RadioButton1->isChecked() ? outlookText
        : RadioButton2->isChecked()                  ? thunderbirdText
                                                     : otherText;
    m_store.WriteSetting(SettingsKeys::MailClient, choice);
    m_store.WriteSetting(SettingsKeys::OtherClientProgram, Label10);
    m_store.WriteSetting(SettingsKeys::OtherClientName, Edit5->text());
    m_store.WriteSetting(SettingsKeys::CheckMinutes, QString::number(TrackBar1->value()));
    m_store.WriteSetting(SettingsKeys::SoundOn,
        CheckBox4->isChecked() ? soundOnText : QStringLiteral("aucunealerte"));
    m_store.WriteSetting(SettingsKeys::SoundFile, Label15);
    for (const auto &[edit, name] : storedAccountEdits())
        m_store.WriteSetting(name, edit->text());
    // Only the tick counts here, not whether the account is complete.
    for (int i = 0; i < 3; ++i)
        m_store.WriteSetting(SettingsKeys::Accounts[i].watched,
            accounts()[i].box->isChecked() ? watchOnTexts[i] : watchOffTexts[i]);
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
    if (RadioButton1->isChecked()) {
        pictures.Image1 = pictures.Image2;
    } else if (RadioButton2->isChecked()) {
        pictures.Image1 = pictures.Image3;
    } else if (RadioButton3->isChecked()) {
        if (takeOtherClientPictures()) {
            Image4 = m_state.ClientIconSmall;
            pictures.Image1 = Image4;
        } else {
            pictures.Image1 = pictures.Icon;
        }
    }
}
