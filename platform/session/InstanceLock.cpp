#include "platform/session/InstanceLock.h"

#include "platform/files/PrivateFiles.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// What a later start says; anything else is no request.
const QByteArray settingsRequest = QByteArrayLiteral("settings\n");
// A later start connects and writes at once: a peer that waits longer is no start.
constexpr int requestWaitMs = 2000;

} // namespace

LockFileInstanceLock::LockFileInstanceLock(QString path)
    : m_path(std::move(path))
{ }

LockFileInstanceLock::~LockFileInstanceLock() = default;

QString LockFileInstanceLock::defaultPath()
{
    // Never a shared folder such as /tmp, where another user could take the name first.
    const QString folder = userRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TARVEMO.lock");
}

bool LockFileInstanceLock::tryAcquire()
{
    // Better a second instance than none at all.
    if (m_path.isEmpty()) {
        qWarning("no private folder for the single-instance lock: running without it");
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only the lock of a process that no longer runs is taken over, whatever its age.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

QString LockFileInstanceLock::socketPath() const
{
    return m_path.isEmpty() ? QString() : m_path.chopped(5) + QStringLiteral(".socket");
}

void LockFileInstanceLock::listenForLaterStarts()
{
    if (socketPath().isEmpty() || m_server)
        return;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket left there belongs to an instance that has ended.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qWarning("a later start cannot reach this one: %s", qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LockFileInstanceLock::takeRequest);
}

void LockFileInstanceLock::takeRequest()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->bytesAvailable() < settingsRequest.size())
                return;
            if (peer->read(settingsRequest.size()) == settingsRequest)
                Q_EMIT settingsAsked();
            peer->disconnectFromServer();
        });
        // A peer that never says its request is let go.
        QTimer::singleShot(requestWaitMs, peer, &QLocalSocket::disconnectFromServer);
    }
}

bool LockFileInstanceLock::askRunningInstanceForSettings()
{
    if (socketPath().isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(requestWaitMs))
        return false;
    socket.write(settingsRequest);
    socket.waitForBytesWritten(requestWaitMs);
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}
