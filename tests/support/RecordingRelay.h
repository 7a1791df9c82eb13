#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

// A TCP relay on 127.0.0.1 that passes every connection on to a server and keeps the bytes
// that went each way as they were on the wire, so that a test can tell what a client sent in
// clear. The server behind it may change between connections while the address stays.
class RecordingRelay : public QObject
{
    Q_OBJECT

public:
    explicit RecordingRelay(quint16 targetPort, QObject *parent = nullptr);

    // The server field that reaches the relay ("127.0.0.1:port").
    QString address() const;
    quint16 port() const { return m_server.serverPort(); }
    void setTarget(quint16 port) { m_targetPort = port; }

    // What the clients sent, and what the server answered, over all connections so far.
    QByteArray fromClients() const { return m_fromClients; }
    QByteArray fromServer() const { return m_fromServer; }
    // Connections passed on so far.
    int connectionCount() const { return m_connectionCount; }
    void forget();

private:
    void onNewConnection();

    QTcpServer m_server;
    quint16 m_targetPort;
    QByteArray m_fromClients;
    QByteArray m_fromServer;
    int m_connectionCount = 0;
};
