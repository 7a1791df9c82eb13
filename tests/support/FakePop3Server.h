#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include <memory>

// A POP3 server for tests that plays one scripted dialogue with every client that connects:
// what it sends, in which segments, which client lines it expects, and whether it then closes,
// stays silent or never stops talking. It listens on 127.0.0.1 and records every client line.
class FakePop3Server : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        enum class Kind { Send, Hear, Close, Endless };
        Kind kind = Kind::Send;
        QByteArray bytes;
        qsizetype segmentSize = 0; // Send: bytes per segment, 0 for one write
    };

    // The server sends one line; CRLF is added.
    static Step says(const QByteArray &line) { return { Step::Kind::Send, line + "\r\n" }; }
    // The server sends these bytes as they are, in segments of the given size with a pause
    // between them, so the client gets them in several reads.
    static Step sends(const QByteArray &bytes, qsizetype segmentSize = 0)
    {
        return { Step::Kind::Send, bytes, segmentSize };
    }
    // The server waits for the client's next line, which should be this one (without CRLF).
    static Step hears(const QByteArray &line) { return { Step::Kind::Hear, line }; }
    // The server closes the connection.
    static Step closes() { return { Step::Kind::Close, {} }; }
    // The server sends these bytes again and again until the client goes away.
    static Step endlessly(const QByteArray &bytes) { return { Step::Kind::Endless, bytes }; }
    // A script that ends after a step that is not closes() leaves the server silent.

    explicit FakePop3Server(QList<Step> script, QObject *parent = nullptr);
    ~FakePop3Server() override;

    quint16 port() const { return m_server.serverPort(); }
    // The server field that reaches this server ("127.0.0.1:port").
    QString address() const;
    // Every line the clients sent, in order, without line ends.
    QList<QByteArray> clientLines() const { return m_clientLines; }
    // Client lines that differed from what the script expected.
    QStringList mismatches() const { return m_mismatches; }
    int connectionCount() const { return m_connectionCount; }
    // Connections still open on the server's side.
    int openConnections() const;
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }

private:
    class Session;
    void onNewConnection();

    QList<Step> m_script;
    QTcpServer m_server;
    QList<QByteArray> m_clientLines;
    QStringList m_mismatches;
    int m_connectionCount = 0;
    qint64 m_endlessBytesSent = 0;
    std::vector<std::unique_ptr<Session>> m_sessions;
};
