/*
 * Main hidden window of the tray program. It owns the configuration, the account status and the
 * pictures, builds its helpers over references to them, and wires the tray, its menu, the notices
 * and the settings windows to those helpers. Settings windows report through signals connected
 * before they load. Closing or saving a window feeds the check schedule and the tray picture, and
 * a first run ends by starting the first check and toggling activation. Quitting ends the event
 * loops instead of closing windows.
 */
#include "app/TForm1.h"

#include "notify/TForm3.h"
#include "platform/Desktop.h"
#include "platform/files/DataFiles.h"
#include "platform/files/SettingsFile.h"
#include "platform/notices/DesktopNotifications.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/ProgramIcons.h"
#include "platform/programs/Shell.h"
#include "platform/tray/TrayHost.h"
#include "platform/ui/Artwork.h"
#include "settings/SettingsStore.h"
#include "settings/TForm2.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>

// Q_INIT_RESOURCE has to be used outside any namespace, hence this file-scope function called from
// the constructor.
static void initMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
}

namespace {

// Shown when the settings file is missing at start, just before the program asks to quit.
const QString installationIncompleteText = QStringLiteral(
    "Ooops ! L'installation de Tarvemo semble incomplète !\r\nMerci de réinstaller le logiciel. "
    "Si le problème perdure\r\nmerci de contacter https://tarvemo.molvane.fr");
const QString noAccountForCheck = QStringLiteral(
    "Ooops ! Aucun compte n'a été paramétré complètement\rpour la vérification automatique des "
    "emails...");
// Asked when activation is toggled while deactivated with no watched account. Yes opens the
// settings on their second tab.
const QString cannotActivate = QStringLiteral(
    "La vérification automatique des emails ne peut être activée que si\rvous cochez la case "
    "\"Vérifier l'arrivée des emails...\" pour au moins\run des comptes dans la fenêtre des "
    "réglages ! Voulez-vous\rafficher la fenêtre des réglages pour corriger cela ?");

// Loads artwork from the ":/main/" resource prefix that initMainWindowResources registers.
QPixmap picture(const char *name)
{
    return ownArtwork(QStringLiteral(":/main/") + QLatin1String(name));
}

} // namespace

// Each lambda captures this. connectSettingsWindow runs for every new settings window, every
// popup's panel click is routed to noticeClicked, and the mail check hands its notices to
// ShowNotification.
TForm1::TForm1(Desktop &desktop, SettingsStore &store)
    : QWidget(nullptr, Qt::FramelessWindowHint)
    , m_desktop(desktop)
    , m_store(store)
    , m_settingsWindows(desktop, store, m_configuration, m_accountStatus, m_pictures,
          [this](TForm2 &window) { connectSettingsWindow(window); })
    , m_trayIcon(desktop, store, m_configuration, m_accountStatus, m_pictures)
    , m_dispatch(desktop, m_accountStatus, m_form3,
          [this](TForm3 &popup) {
              connect(&popup, &TForm3::panelClicked, this, &TForm1::noticeClicked);
          })
    , m_launcher(desktop, m_configuration, m_accountStatus)
    , m_mailCheck(m_configuration, m_accountStatus, m_knownServers, desktop.sound, desktop.prompts,
          desktop.programOutput, desktop.providerSignIn, desktop.onlineAccounts,
          [this](const MailNotice &notice) { ShowNotification(notice); })
    , m_schedule(m_mailCheck, m_configuration, m_knownServers, desktop.network, desktop.sleep)
{
    setObjectName(QStringLiteral("Form1"));
    initMainWindowResources();
    // The menu has to exist before attachMenu below uses m_popupMenu1.
    createMenu();
    loadPictures();

    // One-second ticks while the deactivated picture is redrawn; Timer3Timer stops the timer after
    // eight ticks.
    m_timer3.setInterval(1000);
    connect(&m_timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);

    m_trayIcon.attachMenu(*m_popupMenu1);
    connect(&m_accountStatus, &AccountStatus::changed, this,
        [this] { m_trayIcon.showAccountStatus(); });
    connect(
        &desktop.tray, &TrayHost::doubleClicked, this, [this] { m_launcher.StartMailClient(); });
    connect(&desktop.tray, &TrayHost::secondaryActivated, this, &TForm1::Verifier1Click);
    connect(&desktop.tray, &TrayHost::balloonClicked, this, &TForm1::noticeClicked);
    connect(&desktop.notifications, &DesktopNotifications::clicked, this, &TForm1::noticeClicked);
    connect(&m_mailCheck, &MailCheck::mailReadElsewhere, this,
        [this](int account) { m_dispatch.mailReadElsewhere(account); });
    connect(&m_mailCheck.accessTokens(), &AccessTokens::refreshTokenReplaced, this,
        &TForm1::keepRefreshToken);
    // Filtering on the application object sees the events of every object; the destructor removes
    // the filter again.
    qApp->installEventFilter(this);

    // Runs last, once the menu, the pictures and every connection are in place.
    FormCreate();
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
}

void TForm1::createMenu()
{
    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto addItem = [this](const char *name, const QString &caption) {
        QAction *action = m_popupMenu1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    m_apropos1 = addItem("Apropos1", QStringLiteral("A propos"));
    m_verifier1 = addItem("Verifier1", QStringLiteral("Vérifier..."));
    m_reglages1 = addItem("Reglages1", QStringLiteral("Réglages"));
    m_desactiver1 = addItem("Desactiver1", QStringLiteral("Désactiver"));
    m_quitter1 = addItem("Quitter1", QStringLiteral("Quitter"));
    connect(m_apropos1, &QAction::triggered, this, &TForm1::Apropos1Click);
    connect(m_verifier1, &QAction::triggered, this, &TForm1::Verifier1Click);
    connect(m_reglages1, &QAction::triggered, this, &TForm1::Form2Rglages1Click);
    connect(m_quitter1, &QAction::triggered, this, &TForm1::Quitter1Click);
    // The check mark shows the schedule's activation switch: only the toggle moves it.
    m_desactiver1->setCheckable(true);
    connect(&m_schedule, &CheckSchedule::deactivatedChanged, m_desactiver1, &QAction::setChecked);
    // Triggering a checkable action has already flipped its mark, so it is set back to the
    // schedule's state before any toggle.
    connect(m_desactiver1, &QAction::triggered, this, [this] {
        m_desactiver1->setChecked(m_schedule.deactivated());
        Desactiver1Click();
    });
}

// Only the settings window writes the settings, but a renewal token the provider replaced
// cannot wait for it: the old one may be refused at any time. The window loads the new one at
// its next opening.
void TForm1::keepRefreshToken(const QString &replaced, const QString &replacement)
{
    // Returns the titles of accounts whose new token could not be saved; each one gets its own
    // warning.
    const QStringList unsaved
        = keepReplacedRefreshToken(m_configuration, m_store, replaced, replacement);
    for (const QString &title : unsaved) {
        m_desktop.prompts.notify(Prompts::Kind::Warning,
            QStringLiteral("Impossible d'enregistrer le nouveau jeton de renouvellement du compte "
                           "« %1 » : au prochain démarrage, il faudra peut-être le reconnecter.")
                .arg(title));
    }
}

void TForm1::loadPictures()
{
    // Image1 is the tray picture. Image2 and Image3 are the pictures that chooseTrayPicture and
    // setTrayPictureFromChoice copy into it for the two named clients.
    m_pictures.Image2 = picture("client1-16.png");
    m_pictures.Image3 = picture("client2-16.png");
    m_pictures.Image4 = picture("noclient-32.png");
    m_pictures.Image5 = picture("client1-32.png");
    m_pictures.Image6 = picture("client2-32.png");
    m_pictures.Image7 = picture("noentry-16.png");
    m_pictures.Icon = picture("tarvemo-16.png");
    // The window icon is built in both sizes from the ":/main/tarvemo-%1.png" pattern.
    constexpr int windowIconSizes[] = { 16, 32 };
    QApplication::setWindowIcon(
        ownArtworkSizes(m_pictures.Icon, QStringLiteral(":/main/tarvemo-%1.png"), windowIconSizes));
}

void TForm1::FormCreate()
{
    // closeMainWindow only asks the event loops to end, so the lines after this block still run.
    if (!m_desktop.settingsFile.exists()) {
        m_schedule.suspendChecks();
        m_desktop.prompts.error(installationIncompleteText);
        m_installationIncomplete = true;
        closeMainWindow();
    }
    // A first run is one whose settings file has no mail client entry.
    m_firstRun = !m_desktop.settingsFile.contains(SettingsKeys::MailClient);
    // The program icon is the default tray picture; chooseTrayPicture may replace it.
    m_pictures.Image1 = m_pictures.Icon;
    m_trayIcon.AddTrayIcon(chooseTrayPicture());
}

// Returns true only when the "Autre" client is chosen and its program is not a file; Image1 then
// stays the program icon. Icons that cannot be taken from the program also leave Image1 unchanged,
// but the result is false.
bool TForm1::chooseTrayPicture()
{
    const QString kind = m_store.ReadSetting(SettingsKeys::MailClient);
    if (kind == u"Outlook") {
        m_pictures.Image1 = m_pictures.Image2;
    } else if (kind == u"ThunderBird") {
        m_pictures.Image1 = m_pictures.Image3;
    } else if (kind == u"Autre") {
        const QString program = m_store.ReadSetting(SettingsKeys::OtherClientProgram);
        if (!QFileInfo(program).isFile())
            return true;
        if (m_pictures.takeOtherClientPictures(m_desktop.programIcons, program))
            m_pictures.Image1 = m_pictures.ClientIconSmall;
    }
    return false;
}

TForm2 &TForm1::createSettingsWindow()
{
    return m_settingsWindows.create();
}

void TForm1::ShowNotification(const MailNotice &notice)
{
    m_dispatch.ShowNotification(notice);
}

void TForm1::ShowStatusNotice(const QString &kind)
{
    m_dispatch.ShowStatusNotice(kind);
    // Any status notice ends the state in which the settings were opened from the prompt.
    m_settingsFromPrompt = false;
}

// A click on a status notice opens nothing.
void TForm1::noticeClicked()
{
    // The mail client opens only when the dispatch reports the click as one on a mail notice.
    if (m_dispatch.takeClickOnMailNotice())
        m_launcher.OpenMailClient();
}

void TForm1::Inactif()
{
    m_schedule.toggleActivation();
    m_trayIcon.showActivation(m_schedule.deactivated());
}

void TForm1::ModTray()
{
    m_trayIcon.ModTray(m_schedule.deactivated());
}

// Every signal of a new settings window, before it loads the configuration.
void TForm1::connectSettingsWindow(TForm2 &window)
{
    connect(&window, &TForm2::intervalLoaded, &m_schedule, &CheckSchedule::setCheckInterval);
    // Checks stay suspended while a first setup goes on, and abandoning that setup quits the
    // program.
    connect(&window, &TForm2::firstSetupStarted, &m_schedule, &CheckSchedule::suspendChecks);
    connect(&window, &TForm2::nothingWatched, this, &TForm1::deactivateForNoWatchedAccount);
    connect(&window, &TForm2::shown, &m_schedule, &CheckSchedule::settingsWindowShown);
    connect(&window, &TForm2::closed, this, &TForm1::settingsClosed);
    connect(&window, &TForm2::saved, this, &TForm1::settingsSaved);
    connect(&window, &TForm2::firstSetupAbandoned, this, &TForm1::closeMainWindow);
}

// Cleared first, so that the toggle deactivates whatever the state.
void TForm1::deactivateForNoWatchedAccount()
{
    m_schedule.clearDeactivated();
    Desactiver1Click();
}

// The closed window is replaced by one that loads the configuration again from the store; a
// check still running then shows its result.
void TForm1::settingsClosed(SettingsClose close)
{
    // With a watched account, the schedule resumes according to how the window closed and the tray
    // picture follows the chosen client; without one, checks are deactivated.
    if (m_configuration.hasWatchedAccount()) {
        m_schedule.resumeAfterSettings(close);
        setTrayPictureFromChoice();
    } else {
        deactivateForNoWatchedAccount();
    }
    m_settingsWindows.create();
    m_mailCheck.showResultWhenDone();
}

// The flags as the save found them: settings opened from the prompt complete a first run.
void TForm1::settingsSaved(bool afterFirstSetup)
{
    // Order matters: the flag is read before it is set. The first save after a first setup only
    // sets the flag, and a later save while it is still set marks a first run, which
    // finishFirstRun completes.
    if (m_settingsFromPrompt)
        m_firstRun = true;
    if (afterFirstSetup)
        m_settingsFromPrompt = true;
    refreshTrayAfterSave();
    finishFirstRun();
}

// The tray shows the new picture at its next update, not here.
void TForm1::setTrayPictureFromChoice()
{
    MainPictures &pictures = m_pictures;
    switch (m_configuration.mailClient) {
    case Configuration::MailClient::OutlookExpress:
        pictures.Image1 = pictures.Image2;
        break;
    case Configuration::MailClient::ThunderBird:
        pictures.Image1 = pictures.Image3;
        break;
    case Configuration::MailClient::Other:
        // If the other client's pictures cannot be taken, the program icon is used. The None case
        // leaves Image1 as it was.
        pictures.Image1 = pictures.takeOtherClientPictures(
                              m_desktop.programIcons, m_configuration.otherClientProgram)
            ? pictures.ClientIconSmall
            : pictures.Icon;
        break;
    case Configuration::MailClient::None:
        break;
    }
}

void TForm1::refreshTrayAfterSave()
{
    if (m_schedule.deactivated() && m_configuration.hasWatchedAccount()) {
        // Deactivating again rebuilds the deactivated picture from the new client's picture.
        m_schedule.clearDeactivated();
        Inactif();
        return;
    }
    // Without that redraw, the tray is only brought up to date with the current activation state.
    ModTray();
}

void TForm1::finishFirstRun()
{
    if (!m_firstRun)
        return;
    if (m_configuration.hasWatchedAccount()) {
        // Starts the first check and shows the "ok" notice, which also clears
        // m_settingsFromPrompt.
        m_schedule.startFirstCheck();
        ShowStatusNotice(QStringLiteral("ok"));
    } else {
        // Without a watched account, checks stay suspended, and the toggle below then prompts to
        // open the settings.
        m_schedule.suspendChecks();
    }
    Desactiver1Click();
    // Cleared so that the first-run steps happen only once.
    m_firstRun = false;
}

void TForm1::Apropos1Click()
{
    const QString name = QStringLiteral("Web.htm");
    const QString inCurrentFolder = QDir::current().absoluteFilePath(name);
    // A Web.htm in the current folder is preferred over the one found among the data files.
    const QString page = QFileInfo(inCurrentFolder).isFile() ? inCurrentFolder : findDataFile(name);
    // Without a program to show web pages the menu item would seem to do nothing.
    if (!m_desktop.shell.openDocument(page))
        m_desktop.prompts.warning(
            QStringLiteral("Impossible d'afficher la page \"A propos\" :\r%1").arg(page));
}

bool TForm1::noWatchedAccount() const
{
    return !m_configuration.hasWatchedAccount();
}

void TForm1::Verifier1Click()
{
    if (noWatchedAccount()) {
        m_desktop.prompts.warning(noAccountForCheck);
        return;
    }
    m_schedule.checkByHand();
}

void TForm1::showSettingsWindow()
{
    TForm2 &settings = Form2();
    settings.show();
    settings.raise();
    settings.activateWindow();
    // Checks stay suspended while the settings are shown; settingsClosed resumes them.
    m_schedule.suspendChecks();
}

void TForm1::Form2Rglages1Click()
{
    showSettingsWindow();
}

void TForm1::Desactiver1Click()
{
    // The toggle is direct unless activation would be switched on with no watched account.
    if (!noWatchedAccount() || !m_schedule.deactivated()) {
        Inactif();
    } else if (m_desktop.prompts.confirm(cannotActivate)) {
        showSettingsWindow();
        Form2().PageControl1->setCurrentWidget(Form2().TabSheet2);
        // Marks the settings as opened from the prompt, so that a later save can complete a first
        // run.
        m_settingsFromPrompt = true;
    } else if (m_settingsFromPrompt) {
        // Refusing again after settings opened from the prompt shows the "no" status notice.
        ShowStatusNotice(QStringLiteral("no"));
    }
}

void TForm1::Quitter1Click()
{
    closeMainWindow();
}

// Leaves every running event loop, modal prompts included, without close events to the other
// windows; a close asked for before the main loop runs keeps it from starting.
void TForm1::closeMainWindow()
{
    m_closing = true;
    QCoreApplication::exit(0);
}

// The deactivated picture is composed again on the tray's current colour, for a few seconds
// while the desktop settles on its new colours.
void TForm1::Timer3Timer()
{
    if (m_schedule.deactivated())
        m_trayIcon.redrawDeactivated();
    // The counter starts at 0, so the redraw runs eight times, about eight seconds, before the
    // timer stops.
    if (++m_timer3Tag > 7)
        m_timer3.stop();
}

void TForm1::ApplicationEvents1SettingChange()
{
    if (!m_schedule.deactivated())
        return;
    m_timer3Tag = 0;
    m_timer3.start();
}

// Qt announces a new palette to the application object and a new theme to each window; a
// change seen several times only restarts the refresh timer again.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const bool paletteChange = event->type() == QEvent::ApplicationPaletteChange && watched == qApp;
    const bool themeChange = event->type() == QEvent::ThemeChange && watched->isWindowType();
    if (paletteChange || themeChange)
        ApplicationEvents1SettingChange();
    // Events are never swallowed here: every one still goes on to its target.
    return QWidget::eventFilter(watched, event);
}

void TForm1::sessionEndRequested()
{
    // Ends scheduled checks, the redraw timer and the tray icon before the session closes.
    m_schedule.stop();
    m_timer3.stop();
    m_trayIcon.RemoveTrayIcon();
}

void TForm1::sessionEnding()
{
    sessionEndRequested();
    closeMainWindow();
}

void TForm1::FormDestroy()
{
    // The tray icon is removed here as well as at session end.
    m_trayIcon.RemoveTrayIcon();
}
