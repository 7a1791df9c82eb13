#include "platform/tray/TrayHost.h"

#include "platform/TextBreaks.h"
#include "platform/tray/DBusMenuExporter.h"
#include "platform/tray/StatusNotifierItem.h"
#include "platform/tray/TrayDBusTypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBalloon, "tarvemo.balloon", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTrayHost, "tarvemo.trayhost", QtWarningMsg)

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A call to the watcher never starts one: a tray is the desktop's to start.
QDBusMessage watcherCall(const QString &interface, const QString &method)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(watcherService, watcherPath, interface, method);
    call.setAutoStartService(false);
    return call;
}

QDBusMessage hostRegisteredQuestion()
{
    QDBusMessage call = watcherCall(propertiesInterface, QStringLiteral("Get"));
    call << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return call;
}

constexpr int registrationTries = 20;
constexpr int registrationRetryMs = 500;

// With no watcher on the bus there is nobody to ask again: its arrival brings the next try.
bool noWatcher(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner";
}

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

// Qt's own balloon gives its close button a picture and a tooltip but no name, so a screen
// reader finds a button it cannot name.
void nameBalloonCloseButton()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->inherits("QBalloonTip"))
            continue;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->text().isEmpty() && button->accessibleName().isEmpty())
                button->setAccessibleName(QStringLiteral("Fermer"));
        }
    }
}

} // namespace

SystemTrayHost::SystemTrayHost(QObject *parent)
    : TrayHost(parent)
    , m_bus(QDBusConnection::sessionBus())
    , m_item(new StatusNotifierItem(this))
{
    connect(m_item, &StatusNotifierItem::activated, this, &TrayHost::doubleClicked);
    connect(m_item, &StatusNotifierItem::secondaryActivated, this, &TrayHost::secondaryActivated);
    connect(m_item, &StatusNotifierItem::contextMenuRequested, this, [this](const QPoint &where) {
        if (m_menu)
            m_menu->popup(where);
    });
    if (m_bus.isConnected())
        watchForDBusTray();
}

// Trays come and go with the desktop's panel: the watcher's name tells when one is there, its
// signals when a host starts showing items.
void SystemTrayHost::watchForDBusTray()
{
    auto *watcher = new QDBusServiceWatcher(watcherService, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        qCDebug(lcTrayHost) << "a StatusNotifier watcher appeared";
        registerWithWatcher(registrationTries);
        askWhetherWatcherHasHost();
    });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        qCDebug(lcTrayHost) << "the StatusNotifier watcher left";
        setDBusTray(false);
    });
    m_bus.connect(watcherService, watcherPath, watcherService,
        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(watcherHostRegistered()));
    m_bus.connect(watcherService, watcherPath, watcherService,
        QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(watcherHostUnregistered()));
    m_dbusTray = dbusTrayPresentNow();
}

// Asked once at start, before the icon is first shown, so that the first choice of tray is right.
bool SystemTrayHost::dbusTrayPresentNow() const
{
    const QDBusMessage reply = m_bus.call(hostRegisteredQuestion(), QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && booleanProperty(reply.arguments().first().value<QDBusVariant>().variant());
}

void SystemTrayHost::askWhetherWatcherHasHost()
{
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(hostRegisteredQuestion()), this);
    connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<QDBusVariant> reply = *call;
            setDBusTray(!reply.isError() && booleanProperty(reply.value().variant()));
            call->deleteLater();
        });
}

void SystemTrayHost::watcherHostRegistered()
{
    setDBusTray(true);
}

void SystemTrayHost::watcherHostUnregistered()
{
    askWhetherWatcherHasHost();
}

// The item and its menu go on the bus with the icon's first showing, under a name of the
// form the watchers expect, and stay there until the icon is removed.
void SystemTrayHost::exportItem()
{
    if (m_exported || !m_bus.isConnected())
        return;
    m_bus.registerObject(QLatin1String(StatusNotifierItem::objectPath), m_item,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportScriptableSignals
            | QDBusConnection::ExportAllProperties);
    if (m_menuExporter)
        m_bus.registerObject(QLatin1String(StatusNotifierItem::menuPath), m_menuExporter,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties);
    const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(getpid());
    m_serviceName = m_bus.registerService(name) ? name : m_bus.baseService();
    m_exported = true;
}

// A watcher that has just taken its name may not answer its calls yet: it is asked again.
void SystemTrayHost::registerWithWatcher(int triesLeft)
{
    if (!m_shown || !m_exported)
        return;
    QDBusMessage call = watcherCall(watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
        [this, triesLeft](QDBusPendingCallWatcher *done) {
            const QDBusPendingReply<> reply = *done;
            done->deleteLater();
            if (!reply.isError()) {
                qCDebug(lcTrayHost) << "item registered with the StatusNotifier watcher";
            } else if (noWatcher(reply.error()) || triesLeft <= 1) {
                qCDebug(lcTrayHost) << "the watcher refused the item:" << reply.error().name();
            } else {
                qCDebug(lcTrayHost)
                    << "the watcher did not take the item yet:" << reply.error().name();
                QTimer::singleShot(registrationRetryMs, this,
                    [this, triesLeft] { registerWithWatcher(triesLeft - 1); });
            }
        });
}

void SystemTrayHost::setDBusTray(bool present)
{
    if (present == m_dbusTray)
        return;
    m_dbusTray = present;
    qCDebug(lcTrayHost) << (present ? "a D-Bus tray shows items" : "no D-Bus tray");
    dock();
}

// One icon at a time: the D-Bus tray's when there is one, else Qt's on an X11 tray (Qt docks it
// by itself whenever an X11 tray appears). Wayland has no X11 tray to wait for.
void SystemTrayHost::dock()
{
    const bool xembed = m_shown && !m_dbusTray && onX11();
    if (xembed && !m_icon)
        makeXEmbedIcon();
    if (m_icon)
        m_icon->setVisible(xembed);
}

void SystemTrayHost::makeXEmbedIcon()
{
    m_icon = new QSystemTrayIcon(this);
    connect(
        m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::DoubleClick)
                Q_EMIT doubleClicked();
        });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayHost::balloonClicked);
    m_icon->setContextMenu(m_menu);
    m_icon->setIcon(m_picture);
    m_icon->setToolTip(m_tip);
    qApp->installEventFilter(this);
}

SystemTrayHost::~SystemTrayHost()
{
    qApp->removeEventFilter(this);
}

// Qt's X11 icon window takes any button pressed on it while Qt's balloon shows for a click on
// the balloon, as the Windows tray does with a click on the icon: a right click for the menu
// would open the mail program. Dismissing the balloon before the icon window sees the press
// leaves it nothing to report; the balloon itself reports its left clicks alone.
bool SystemTrayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->inherits("QSystemTrayIconSys")) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->inherits("QBalloonTip")) {
                qCDebug(lcBalloon) << "balloon dismissed by a press on the icon";
                delete window;
            }
        }
    }
    return TrayHost::eventFilter(watched, event);
}

bool SystemTrayHost::add(const QIcon &icon, const QString &tip)
{
    m_shown = true;
    exportItem();
    modify(icon, tip);
    registerWithWatcher(registrationTries);
    dock();
    return available();
}

bool SystemTrayHost::modify(const QIcon &icon, const QString &tip)
{
    m_picture = icon;
    m_tip = displayLines(tip);
    m_item->setIcon(icon);
    m_item->setToolTip(tip);
    if (m_icon) {
        m_icon->setIcon(icon);
        m_icon->setToolTip(m_tip);
    }
    return m_shown;
}

// The watcher forgets an item whose name leaves the bus.
bool SystemTrayHost::remove()
{
    m_shown = false;
    if (m_icon)
        m_icon->hide();
    if (m_exported) {
        m_bus.unregisterObject(QLatin1String(StatusNotifierItem::objectPath));
        m_bus.unregisterObject(QLatin1String(StatusNotifierItem::menuPath));
        if (m_serviceName != m_bus.baseService())
            m_bus.unregisterService(m_serviceName);
        m_exported = false;
    }
    return true;
}

bool SystemTrayHost::available() const
{
    return m_dbusTray || (m_icon && QSystemTrayIcon::isSystemTrayAvailable());
}

// Qt reports message support even with no notification area at all, and then shows nothing.
// A D-Bus tray has no balloons of its own, and Qt's D-Bus balloons carry no action to click
// and a low urgency: notices go another way there, so only Qt's own balloon window counts.
bool SystemTrayHost::balloonsAvailable() const
{
    return !m_dbusTray && m_icon && QSystemTrayIcon::isSystemTrayAvailable()
        && QSystemTrayIcon::supportsMessages() && balloonDrawer() == BalloonDrawer::QtWindow;
}

// Qt docks its own icon window in an X11 notification area; where the session bus has a
// StatusNotifier watcher it uses D-Bus instead, and then no such window exists.
SystemTrayHost::BalloonDrawer SystemTrayHost::balloonDrawer() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool ownIconWindow = std::any_of(windows.cbegin(), windows.cend(),
        [](const QWidget *w) { return w->inherits("QSystemTrayIconSys"); });
    return ownIconWindow ? BalloonDrawer::QtWindow : BalloonDrawer::NotificationServer;
}

// A notification's summary is plain text for every server (servers escape it themselves).
QString SystemTrayHost::balloonTitle(const QString &title)
{
    return displayLines(title);
}

// Qt's balloon window sets its labels to plain text; a notification server that understands
// body markup reads "&", "<" and ">" as markup, so they go as entities.
QString SystemTrayHost::balloonBody(const QString &text, BalloonDrawer drawer)
{
    const QString lines = displayLines(text);
    return drawer == BalloonDrawer::QtWindow ? lines : plainTextAsMarkup(lines);
}

void SystemTrayHost::showBalloon(const QString &title, const QString &text, bool warning)
{
    if (!m_icon)
        return;
    const BalloonDrawer drawer = balloonDrawer();
    qCDebug(lcBalloon).noquote() << "balloon shown:" << title
                                 << (warning ? "(warning)" : "(information)")
                                 << (drawer == BalloonDrawer::QtWindow ? "by Qt" : "by D-Bus");
    qCDebug(lcBalloon) << "balloon text:" << text;
    m_icon->showMessage(balloonTitle(title), balloonBody(text, drawer),
        warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 10000);
    if (drawer == BalloonDrawer::QtWindow)
        nameBalloonCloseButton();
}

QRect SystemTrayHost::geometry() const
{
    return m_icon && m_icon->isVisible() ? m_icon->geometry() : QRect();
}

void SystemTrayHost::setMenu(QMenu *menu)
{
    m_menu = menu;
    delete m_menuExporter;
    m_menuExporter = menu ? new DBusMenuExporter(*menu, this) : nullptr;
    if (m_icon)
        m_icon->setContextMenu(menu);
}
