/*
 * Pairs each accepted connection with a new outgoing socket to the target port on localhost; bytes
 * read from either side are appended to that direction's record and written to the other side.
 * Records build up across connections until forget().
 */
#include "support/RecordingRelay.h"

#include <QTcpSocket>

RecordingRelay::RecordingRelay(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingRelay::onNewConnection);
    // Port 0 lets the system pick a free port, which port() reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString RecordingRelay::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void RecordingRelay::forget()
{
    m_fromClients.clear();
    m_fromServer.clear();
}

void RecordingRelay::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        // As a child of the client, the outgoing socket is deleted along with it once the client
        // disconnects.
        auto *server = new QTcpSocket(client);
        // Bytes the client sends before the server is reached wait in the client's buffer.
        const auto pass = [](QTcpSocket *from, QTcpSocket *to, QByteArray &record) {
            // Until the target is reached, the bytes stay unread in the sender's buffer.
            if (to->state() != QAbstractSocket::ConnectedState)
                return;
            const QByteArray bytes = from->readAll();
            record += bytes;
            to->write(bytes);
        };
        connect(client, &QTcpSocket::readyRead, server,
            [=, this] { pass(client, server, m_fromClients); });
        connect(server, &QTcpSocket::readyRead, client,
            [=, this] { pass(server, client, m_fromServer); });
        // Flushes whatever the client sent while the outgoing connection was being made.
        connect(server, &QTcpSocket::connected, client,
            [=, this] { pass(client, server, m_fromClients); });
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // The target port is read at connection time, so setTarget() affects only later
        // connections.
        server->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}
