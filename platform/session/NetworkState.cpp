#include "platform/session/NetworkState.h"

#include "platform/session/SystemLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QNetworkInformation>

namespace {

// Only NetworkManager's backend: Qt's GLib one says "offline" whenever there is no default route,
// which is wrong for a mail server on the local network of a machine without NetworkManager.
const QString networkManagerBackend = QStringLiteral("networkmanager");

// Qt loads every network information plugin to find one by name (nearly 2 MB): not worth it
// where NetworkManager is not running.
bool networkManagerRunning()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager"));
}

} // namespace

bool SystemNetworkState::start()
{
    if (!networkManagerRunning()
        || !QNetworkInformation::loadBackendByName(networkManagerBackend)) {
        qCDebug(lcSystem) << "no NetworkManager: the network state is not known";
        return false;
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this,
        &SystemNetworkState::reportChange);
    connect(information, &QNetworkInformation::transportMediumChanged, this,
        &SystemNetworkState::reportChange);
    m_started = true;
    qCDebug(lcSystem) << "network:" << reach();
    return true;
}

void SystemNetworkState::reportChange()
{
    qCDebug(lcSystem) << "network changed:" << reach();
    Q_EMIT changed();
}

// NetworkManager asleep or still connecting reads as unknown reachability: no usable network yet.
NetworkState::Reach SystemNetworkState::reach() const
{
    if (!m_started)
        return Reach::Unknown;
    switch (QNetworkInformation::instance()->reachability()) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Local:
        return Reach::Online;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Reach::Offline;
}

QDebug operator<<(QDebug debug, NetworkState::Reach reach)
{
    QDebugStateSaver saver(debug);
    switch (reach) {
    case NetworkState::Reach::Unknown:
        return debug.noquote() << "unknown";
    case NetworkState::Reach::Offline:
        return debug.noquote() << "offline";
    case NetworkState::Reach::Online:
        return debug.noquote() << "online";
    }
    return debug;
}
