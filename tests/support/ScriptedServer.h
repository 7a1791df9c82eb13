#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>
#include <QTcpServer>

#include <chrono>
#include <memory>

// A POP3 or IMAP server for tests that plays one scripted dialogue with every client that
// connects: what it sends, in which segments, which client lines it expects, and whether it then
// closes, stays silent or never stops talking. It listens on 127.0.0.1 and records every client
// line.
class ScriptedServer : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        enum class Kind { Send, Hear, Close, Endless, StartTls };
        Kind kind = Kind::Send;
        QByteArray bytes;
        qsizetype segmentSize = 0; // Send: bytes per segment, 0 for one write
        std::chrono::milliseconds pause { 2 }; // Send: between segments
    };

    // The server sends one line; CRLF is added.
    static Step says(const QByteArray &line) { return { Step::Kind::Send, line + "\r\n" }; }
    // The server sends these bytes as they are, in segments of the given size with a pause
    // between them, so the client gets them in several reads.
    static Step sends(const QByteArray &bytes, qsizetype segmentSize = 0)
    {
        return { Step::Kind::Send, bytes, segmentSize };
    }
    // The server sends these bytes one at a time with this pause after each, like a server that
    // keeps a connection alive without ever finishing a reply.
    static Step trickles(const QByteArray &bytes, std::chrono::milliseconds pause)
    {
        return { Step::Kind::Send, bytes, 1, pause };
    }
    // The server waits for the client's next line, which should be this one (without CRLF).
    static Step hears(const QByteArray &line) { return { Step::Kind::Hear, line }; }
    // The server closes the connection.
    static Step closes() { return { Step::Kind::Close, {} }; }
    // The server sends these bytes again and again until the client goes away.
    static Step endlessly(const QByteArray &bytes) { return { Step::Kind::Endless, bytes }; }
    // The server turns the connection to TLS (after answering STLS or STARTTLS) and goes on once
    // the handshake is done; only for a server made with TlsStart::OnStls.
    static Step startsTls() { return { Step::Kind::StartTls, {} }; }
    // A script that ends after a step that is not closes() leaves the server silent.

    explicit ScriptedServer(QList<Step> script, QObject *parent = nullptr);
    // A server that speaks implicit TLS with this configuration (certificate and key) and plays
    // the script once the handshake is done.
    ScriptedServer(QList<Step> script, const QSslConfiguration &tls, QObject *parent = nullptr);
    enum class TlsStart {
        OnStls, // the conversation begins in clear; the step startsTls() turns it to TLS
    };
    // A server that speaks in clear until its script turns the connection to TLS with this
    // configuration.
    ScriptedServer(QList<Step> script, const QSslConfiguration &tls, TlsStart start);
    ~ScriptedServer() override;

    // The script of the connections from now on, for one that names the server's own port.
    void setScript(QList<Step> script) { m_script = std::move(script); }
    quint16 port() const { return m_server->serverPort(); }
    // The server field that reaches this server ("127.0.0.1:port").
    QString address() const;
    // Every line the clients sent, in order, without line ends.
    QList<QByteArray> clientLines() const { return m_clientLines; }
    // The lines that arrived in clear, before any TLS handshake.
    QList<QByteArray> clearLines() const { return m_clearLines; }
    // Client lines that differed from what the script expected.
    QStringList mismatches() const { return m_mismatches; }
    // Connections accepted, TLS ones counted from the start of their handshake.
    int connectionCount() const { return m_connectionCount; }
    // Connections still open on the server's side, TLS handshakes in progress included.
    int openConnections() const;
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }

private:
    class Session;
    void onNewConnection();
    void track(QTcpSocket *socket);

    QList<Step> m_script;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_sockets; // every connection accepted
    QList<QByteArray> m_clientLines;
    QList<QByteArray> m_clearLines;
    QStringList m_mismatches;
    int m_connectionCount = 0;
    qint64 m_endlessBytesSent = 0;
    std::vector<std::unique_ptr<Session>> m_sessions;
};
