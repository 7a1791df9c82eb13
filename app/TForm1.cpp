#include "app/TForm1.h"

#include "notify/TForm3.h"
#include "platform/Desktop.h"
#include "platform/files/DataFiles.h"
#include "platform/files/SettingsFile.h"
#include "platform/notices/DesktopNotifications.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/ProgramIcons.h"
#include "platform/programs/Shell.h"
#include "platform/session/NetworkState.h"
#include "platform/session/SleepWatch.h"
#include "platform/tray/TrayHost.h"
#include "platform/ui/Artwork.h"
#include "settings/SettingsStore.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>

static void initMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
}

namespace {

const QString installationIncompleteText = QStringLiteral(
    "Ooops ! L'installation de Tarvemo semble incomplète !\r\nMerci de réinstaller le logiciel. "
    "Si le problème perdure\r\nmerci de contacter https://tarvemo.molvane.fr");
const QString noAccountForCheck = QStringLiteral(
    "Ooops ! Aucun compte n'a été paramétré complètement\rpour la vérification automatique des "
    "emails...");
const QString cannotActivate = QStringLiteral(
    "La vérification automatique des emails ne peut être activée que si\rvous cochez la case "
    "\"Vérifier l'arrivée des emails...\" pour au moins\run des comptes dans la fenêtre des "
    "réglages ! Voulez-vous\rafficher la fenêtre des réglages pour corriger cela ?");

// How long a check may wait for the network: the first check at most this long, a periodic one
// one check interval. A network manager that wrongly says "offline" must not stop the checks.
constexpr int firstCheckNetworkWait = 60000;
// After a resume the check waits at most this long for the network...
constexpr int resumeNetworkWait = 30000;
// ...or, when no network manager can tell, this long, for a wireless link to come back.
constexpr int resumeWaitWithoutNetworkState = 10000;

QPixmap picture(const char *name)
{
    return ownArtwork(QStringLiteral(":/main/") + QLatin1String(name));
}

} // namespace

TForm1::TForm1(Desktop &desktop, SettingsStore &store, SharedState &state)
    : QWidget(nullptr, Qt::FramelessWindowHint)
    , m_desktop(desktop)
    , m_store(store)
    , m_state(state)
    , m_settingsWindows(desktop, store, state, *this)
    , m_trayIcon(desktop, store, state, *this, m_settingsWindows)
    , m_dispatch(desktop, state, m_form3)
    , m_launcher(desktop, state, m_settingsWindows)
    , m_mailCheck(
          state, m_settingsWindows, desktop.sound, desktop.prompts, [this] { ShowNotification(); })
{
    setObjectName(QStringLiteral("Form1"));
    initMainWindowResources();
    createMenu();
    loadPictures();

    m_timer1.setInterval(10000);
    m_timer2.setInterval(5000);
    m_timer3.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(&m_timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    m_timer2.start();
    m_postponementLimit.setSingleShot(true);
    connect(&m_postponementLimit, &QTimer::timeout, this, &TForm1::postponementLimitReached);
    connect(&desktop.sleep, &SleepWatch::resumed, this, &TForm1::systemResumed);
    connect(&desktop.network, &NetworkState::changed, this, &TForm1::networkChanged);

    m_trayIcon.attachMenu(*m_popupMenu1);
    connect(
        &desktop.tray, &TrayHost::doubleClicked, this, [this] { m_launcher.StartMailClient(); });
    connect(&desktop.tray, &TrayHost::secondaryActivated, this, &TForm1::Verifier1Click);
    connect(
        &desktop.tray, &TrayHost::balloonClicked, this, [this] { m_launcher.OpenMailClient(); });
    connect(&desktop.notifications, &DesktopNotifications::clicked, this,
        [this] { m_launcher.OpenMailClient(); });
    qApp->installEventFilter(this);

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
    // The check mark is the program's record of the deactivated state: only the toggle moves it.
    m_desactiver1->setCheckable(true);
    connect(m_desactiver1, &QAction::triggered, this, [this](bool markedByClick) {
        m_desactiver1->setChecked(!markedByClick);
        Desactiver1Click();
    });
}

void TForm1::loadPictures()
{
    m_pictures.Image2 = picture("client1-16.png");
    m_pictures.Image3 = picture("client2-16.png");
    m_pictures.Image4 = picture("noclient-32.png");
    m_pictures.Image5 = picture("client1-32.png");
    m_pictures.Image6 = picture("client2-32.png");
    m_pictures.Image7 = picture("noentry-16.png");
    m_pictures.Icon = picture("tarvemo-16.png");
    QIcon programIcon(m_pictures.Icon);
    programIcon.addPixmap(picture("tarvemo-32.png"));
    QApplication::setWindowIcon(programIcon);
}

void TForm1::FormCreate()
{
    if (!m_desktop.settingsFile.exists()) {
        m_timer2.stop();
        m_desktop.prompts.error(installationIncompleteText);
        m_installationIncomplete = true;
        closeMainWindow();
    }
    m_state.FirstRun = !m_desktop.settingsFile.contains(QStringLiteral("02"));
    m_pictures.Image1 = m_pictures.Icon;
    chooseTrayPicture();
    m_trayIcon.AddTrayIcon();
}

void TForm1::chooseTrayPicture()
{
    const QString kind = m_store.ReadSetting(QStringLiteral("02"));
    if (kind == u"Outlook") {
        m_pictures.Image1 = m_pictures.Image2;
    } else if (kind == u"ThunderBird") {
        m_pictures.Image1 = m_pictures.Image3;
    } else if (kind == u"Autre") {
        const QString program = m_store.ReadSetting(QStringLiteral("03"));
        if (!QFileInfo(program).isFile()) {
            m_state.ClientIconMissing = true;
        } else if (const auto pictures = m_desktop.programIcons.picturesOf(program)) {
            m_state.ClientIconLarge = pictures->large;
            m_state.ClientIconSmall = pictures->small;
            m_state.ClientIcon = pictures->icon;
            m_pictures.Image1 = pictures->small;
        }
    }
}

void TForm1::createSettingsWindow()
{
    m_settingsWindows.create();
}

void TForm1::createPopupWindow()
{
    m_form3 = std::make_unique<TForm3>(m_desktop, m_state);
    connect(m_form3.get(), &TForm3::panelClicked, this, [this] { m_launcher.OpenMailClient(); });
}

void TForm1::Verifmail(MailCheck::Completion completion)
{
    m_mailCheck.start(std::move(completion));
}

void TForm1::ShowNotification()
{
    m_dispatch.ShowNotification();
}

void TForm1::ShowStatusNotice(const QString &kind)
{
    m_dispatch.ShowStatusNotice(kind);
}

// A check waiting for the network does not outlast a switch off and on: activation brings no
// check of its own.
void TForm1::Inactif()
{
    dropPostponedCheck();
    m_trayIcon.Inactif();
}

void TForm1::ModTray()
{
    m_trayIcon.ModTray();
}

void TForm1::Apropos1Click()
{
    const QString name = QStringLiteral("Web.htm");
    const QString inCurrentFolder = QDir::current().absoluteFilePath(name);
    m_desktop.shell.openDocument(
        QFileInfo(inCurrentFolder).isFile() ? inCurrentFolder : findDataFile(name));
}

bool TForm1::noWatchedAccount()
{
    return !m_settingsWindows.exists() || !Form2().hasWatchedAccount();
}

void TForm1::Verifier1Click()
{
    if (noWatchedAccount()) {
        m_desktop.prompts.warning(noAccountForCheck);
        return;
    }
    // Asked for while a check runs, the running check becomes one asked for by hand.
    Form2().Tag = 0;
    m_mailCheck.markAskedByUser();
    Verifmail();
}

void TForm1::showSettingsWindow()
{
    TForm2 &settings = Form2();
    settings.show();
    settings.raise();
    settings.activateWindow();
    m_timer1.stop();
    m_timer2.stop();
}

void TForm1::Form2Rglages1Click()
{
    showSettingsWindow();
}

void TForm1::Desactiver1Click()
{
    if (!noWatchedAccount() || !m_desactiver1->isChecked() || m_state.ForceToggle) {
        Inactif();
    } else {
        if (m_desktop.prompts.confirm(cannotActivate)) {
            showSettingsWindow();
            Form2().PageControl1->setCurrentWidget(Form2().TabSheet2);
            m_state.SettingsFromPrompt = true;
        } else if (m_state.SettingsFromPrompt) {
            ShowStatusNotice(QStringLiteral("no"));
        }
    }
    m_state.ForceToggle = false;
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

bool TForm1::periodicCheckAllowed()
{
    return !noWatchedAccount() && !m_desactiver1->isChecked() && !m_mailCheck.isRunning();
}

void TForm1::Timer1Timer()
{
    if (!periodicCheckAllowed()
        || postponeWhileOffline(PostponedCheck::Periodic, m_timer1.interval()))
        return;
    runPeriodicCheck();
}

void TForm1::runPeriodicCheck()
{
    Form2().Tag = 1;
    Verifmail();
}

void TForm1::Timer2Timer()
{
    if (m_mailCheck.isRunning()
        || postponeWhileOffline(PostponedCheck::First, firstCheckNetworkWait))
        return;
    runFirstCheck();
}

// The first check: the periodic timer takes over only once it has run to its end. A check cut
// short by an error leaves the first-check timer on, so the first check is tried again. When the
// settings window, a deactivation or the session's end stopped that timer while the check ran,
// the periodic timer stays as they left it.
void TForm1::runFirstCheck()
{
    Verifmail([this](bool completed) {
        if (!completed || !m_timer2.isActive())
            return;
        m_timer1.start();
        m_timer2.stop();
    });
}

// Ticks that come while a check waits add nothing: the waiting check stands for them.
bool TForm1::postponeWhileOffline(PostponedCheck check, int limitMs)
{
    if (m_postponed != PostponedCheck::None)
        return true;
    if (m_desktop.network.reach() != NetworkState::Reach::Offline)
        return false;
    qCDebug(lcCheck) << "postponed: offline; the check runs when the network is back, in"
                     << limitMs / 1000 << "s at the latest";
    postpone(check, limitMs);
    return true;
}

// The waiting check keeps its timer running and runs only while that timer still does: whatever
// stops the timer meanwhile (the settings window, a deactivation) cancels the check.
void TForm1::postpone(PostponedCheck check, int limitMs)
{
    m_postponed = check;
    m_postponementLimit.start(limitMs);
}

void TForm1::networkChanged()
{
    if (m_postponed == PostponedCheck::None
        || m_desktop.network.reach() != NetworkState::Reach::Online)
        return;
    qCDebug(lcCheck) << "network back: the postponed check runs now";
    runPostponedCheck();
}

void TForm1::postponementLimitReached()
{
    qCDebug(lcCheck) << "the postponed check runs now, after"
                     << m_postponementLimit.interval() / 1000 << "s";
    runPostponedCheck();
}

// A periodic check that waited restarts the periodic timer, so that the next one comes a whole
// interval after it.
void TForm1::runPostponedCheck()
{
    const PostponedCheck check = std::exchange(m_postponed, PostponedCheck::None);
    m_postponementLimit.stop();
    if (check == PostponedCheck::First && m_timer2.isActive()) {
        runFirstCheck();
    } else if (check == PostponedCheck::Periodic && m_timer1.isActive() && periodicCheckAllowed()) {
        m_timer1.start();
        runPeriodicCheck();
    }
}

void TForm1::dropPostponedCheck()
{
    m_postponed = PostponedCheck::None;
    m_postponementLimit.stop();
}

// After a wake-up the network is rarely back at once: the pending check, first or periodic,
// waits for it, but never long, as a check left for a whole interval is a check missed. With
// neither check timer running, automatic checks are off (deactivated, or the settings window
// open) and a wake-up changes nothing.
void TForm1::systemResumed()
{
    dropPostponedCheck();
    const PostponedCheck check = m_timer2.isActive() ? PostponedCheck::First
        : m_timer1.isActive()                        ? PostponedCheck::Periodic
                                                     : PostponedCheck::None;
    if (check == PostponedCheck::None) {
        qCDebug(lcCheck) << "resumed: automatic checks are off";
        return;
    }
    const NetworkState::Reach reach = m_desktop.network.reach();
    const int wait = reach == NetworkState::Reach::Online ? 0
        : reach == NetworkState::Reach::Offline           ? resumeNetworkWait
                                                          : resumeWaitWithoutNetworkState;
    qCDebug(lcCheck) << "resumed: check in" << wait / 1000 << "s; network" << reach;
    if (reach == NetworkState::Reach::Offline)
        qCDebug(lcCheck) << "postponed: offline; the check runs when the network is back";
    postpone(check, wait);
}

// Switching off and on again composes the deactivated picture on the tray's current colour.
void TForm1::Timer3Timer()
{
    m_state.ForceToggle = true;
    Desactiver1Click();
    Desactiver1Click();
    if (++m_timer3Tag > 7)
        m_timer3.stop();
}

void TForm1::ApplicationEvents1SettingChange()
{
    if (!m_desactiver1->isChecked())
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
    // The settings window stops the check timers when it shows; a check waiting for the network
    // goes with them.
    if (event->type() == QEvent::Show && m_settingsWindows.exists() && watched == &Form2())
        dropPostponedCheck();
    return QWidget::eventFilter(watched, event);
}

void TForm1::sessionEndRequested()
{
    dropPostponedCheck();
    m_timer1.stop();
    m_timer2.stop();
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
    m_trayIcon.RemoveTrayIcon();
}
