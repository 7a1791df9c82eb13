/*
 * Shows the program's notices through the freedesktop notification server on D-Bus and reports
 * clicks and failures as signals. start follows the server's name owner and subscribes to its
 * ActionInvoked and NotificationClosed signals; show asks the server once for its capabilities and
 * then sends Notify, replacing the last notice by its id. m_serial numbers each show so that only
 * the latest one is sent after a capability answer and only its failure is emitted. m_lastId and
 * m_bodyMarkup belong to the current server owner and are reset when the owner changes; every call
 * is asynchronous and its watcher deletes itself.
 */
#include "platform/notices/DesktopNotifications.h"

#include "platform/TextBreaks.h"
#include "platform/files/DataFiles.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcNotice, "tarvemo.balloon", QtWarningMsg)

namespace {

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");
const QString busName = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// The installed desktop entry, without its ".desktop", so that notification centres can name
// and group the program's notices.
const QString desktopEntry = QStringLiteral("tarvemo");
const QString iconName = QStringLiteral("tarvemo");
const QString defaultAction = QStringLiteral("default");
const QString defaultActionLabel = QStringLiteral("Ouvrir");
// Urgency byte 1 is normal in the notification specification.
constexpr uchar normalUrgency = 1;
// An expiry of -1 leaves the notice's display time to the server.
constexpr int serverDefaultExpiry = -1;

// Both the bus and the notification server name their interface after their service.
QDBusPendingCallWatcher *asyncCall(QDBusConnection &bus, const QString &service,
    const QString &path, const QString &method, const QVariantList &arguments, int timeout,
    QObject *parent)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, method);
    message.setArguments(arguments);
    // The watcher is parented to the caller, so it goes with it even if no reply ever comes.
    return new QDBusPendingCallWatcher(bus.asyncCall(message, timeout), parent);
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(
    const QString &appIcon, QDBusConnection bus, QObject *parent)
    : DesktopNotifications(parent)
    , m_appIcon(appIcon)
    , m_bus(std::move(bus))
{ }

void FreedesktopNotifications::start()
{
    // Without a bus connection nothing is followed and serverAvailable stays false.
    if (m_bus.isConnected())
        followServer();
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

// Every question to the bus is asynchronous: the answers come through the event loop.
void FreedesktopNotifications::followServer()
{
    const auto *watcher = new QDBusServiceWatcher(
        serverName, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // Fires when the server's name gets a new owner or loses one; newOwner is empty when the
    // server is gone.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) {
            serverOwnerChanged(newOwner);
        });
    // Only the server's own signals count: the sender is checked against its unique name.
    m_bus.connect(QString(), serverPath, serverName, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), serverPath, serverName, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint, QDBusMessage)));

    const auto ask = [this](const QString &method, const QVariantList &arguments) {
        return asyncCall(m_bus, busName, busPath, method, arguments, -1, this);
    };
    QDBusPendingCallWatcher *owner = ask(QStringLiteral("GetNameOwner"), { serverName });
    connect(owner, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        // An owner already set by an owner-change signal is kept over this answer.
        if (reply.isValid() && m_serverOwner.isEmpty())
            m_serverOwner = reply.value();
    });
    QDBusPendingCallWatcher *names = ask(QStringLiteral("ListActivatableNames"), {});
    connect(names, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // A server that is not running but that the bus can start still counts as available for
        // serverAvailable.
        m_serverActivatable = reply.isValid() && reply.value().contains(serverName);
    });
}

// Ids and capabilities belong to one server: a new one starts afresh.
void FreedesktopNotifications::serverOwnerChanged(const QString &newOwner)
{
    qCDebug(lcNotice) << "notification server" << (newOwner.isEmpty() ? "gone" : "present");
    m_serverOwner = newOwner;
    // Forgetting the markup answer makes the next show ask the new server, and a zero id makes its
    // next notice a new one.
    m_bodyMarkup.reset();
    m_lastId = 0;
}

QString FreedesktopNotifications::programIcon()
{
    // A theme icon is preferred; otherwise the shipped image as a file URL; failing both, the
    // theme name anyway.
    if (QIcon::hasThemeIcon(iconName))
        return iconName;
    const QString shipped = findDataFile(QStringLiteral("tarvemo.png"));
    return shipped.isEmpty() ? iconName : QUrl::fromLocalFile(shipped).toString();
}

bool FreedesktopNotifications::serverAvailable() const
{
    return m_bus.isConnected() && (!m_serverOwner.isEmpty() || m_serverActivatable);
}

void FreedesktopNotifications::show(const Notice &notice)
{
    // When no icon was given, it is worked out at the first show and kept.
    if (m_appIcon.isEmpty())
        m_appIcon = programIcon();
    // A later show makes every earlier serial stale.
    const quint64 serial = ++m_serial;
    // m_bodyMarkup stays unset until the current server answers GetCapabilities; from then on each
    // show goes straight to Notify.
    if (m_bodyMarkup)
        notify(serial, notice);
    else
        askCapabilities(serial, notice);
}

void FreedesktopNotifications::askCapabilities(quint64 serial, const Notice &notice)
{
    QDBusPendingCallWatcher *watcher = call(QStringLiteral("GetCapabilities"), {});
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, serial, notice](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> reply = *w;
            if (reply.isError())
                return fail(serial, reply.error().message());
            // Stored even for a stale serial. Example: shows 1 and 2 both wait for capabilities;
            // answer 1 stores the result but sends nothing, answer 2 sends notice 2, so notice 1
            // is never shown.
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            if (serial == m_serial)
                notify(serial, notice);
        });
}

void FreedesktopNotifications::notify(quint64 serial, const Notice &notice)
{
    qCDebug(lcNotice).noquote() << "notice sent:" << notice.title
                                << (notice.warning ? "(warning)" : "(information)") << "replacing"
                                << m_lastId;
    QDBusPendingCallWatcher *watcher = call(QStringLiteral("Notify"),
        notifyArguments(notice, m_appIcon, m_lastId, m_bodyMarkup.value_or(false)));
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, serial](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
                return fail(serial, reply.error().message());
            // The server's id is kept for the next replacement, for closing and for matching the
            // server's signals.
            m_lastId = reply.value();
            qCDebug(lcNotice) << "notice shown with id" << m_lastId;
        });
}

// The answer tells nothing worth waiting for: the server closes the notice, or it was gone.
void FreedesktopNotifications::close()
{
    // Zero means nothing is shown, or it was already closed.
    if (m_lastId == 0)
        return;
    qCDebug(lcNotice) << "notice" << m_lastId << "withdrawn";
    QDBusPendingCallWatcher *watcher = call(QStringLiteral("CloseNotification"), { m_lastId });
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    // Reset at once, so later signals for the withdrawn id are ignored.
    m_lastId = 0;
}

QDBusPendingCallWatcher *FreedesktopNotifications::call(
    const QString &method, const QVariantList &arguments)
{
    // With no known owner the call may first have to start the server, so the longer activation
    // timeout applies.
    const int timeout = m_serverOwner.isEmpty() ? activationTimeoutMs : replyTimeoutMs;
    return asyncCall(m_bus, serverName, serverPath, method, arguments, timeout, this);
}

void FreedesktopNotifications::fail(quint64 serial, const QString &why)
{
    qCDebug(lcNotice).noquote() << "notice not shown by the notification server:" << why;
    // An earlier show's failure is only logged: the latest show's outcome is what counts.
    if (serial == m_serial)
        Q_EMIT failed();
}

QVariantList FreedesktopNotifications::notifyArguments(
    const Notice &notice, const QString &appIcon, uint replacesId, bool bodyMarkup)
{
    QVariantMap hints {
        { QStringLiteral("urgency"), QVariant::fromValue(normalUrgency) },
        { QStringLiteral("desktop-entry"), desktopEntry },
    };
    if (notice.mailArrived)
        hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
    if (notice.warning)
        hints.insert(QStringLiteral("image-path"), QStringLiteral("dialog-warning"));
    // Text from mail is never markup: where the server reads markup it gets entities.
    const QString body = displayLines(notice.text);
    // Arguments follow Notify's order: application name, id to replace, icon, summary, body,
    // actions as id and label pairs, hints, expiry; the default action is the one a click on the
    // notice invokes.
    return {
        QStringLiteral("Tarvemo"),
        replacesId,
        appIcon,
        displayLines(notice.title),
        bodyMarkup ? body.toHtmlEscaped() : body,
        QStringList { defaultAction, defaultActionLabel },
        hints,
        serverDefaultExpiry,
    };
}

// Only the user's click on this program's own last notice opens anything.
void FreedesktopNotifications::onActionInvoked(
    uint id, const QString &action, const QDBusMessage &signal)
{
    // The sender's unique name must be the known server owner, and the id must be the last nonzero
    // one sent.
    const bool ours = signal.service() == m_serverOwner && id != 0 && id == m_lastId;
    const bool click = ours && action == defaultAction;
    qCDebug(lcNotice).noquote() << "action" << action << "on notice" << id
                                << (click ? "is a click" : "ignored");
    if (click)
        Q_EMIT clicked();
}

void FreedesktopNotifications::onNotificationClosed(
    uint id, uint reason, const QDBusMessage &signal)
{
    // Once the server closes the notice, the next Notify makes a new notice instead of replacing
    // one that is gone.
    if (signal.service() != m_serverOwner || id == 0 || id != m_lastId)
        return;
    qCDebug(lcNotice) << "notice" << id << "closed, reason" << reason;
    m_lastId = 0;
}
