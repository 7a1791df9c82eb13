/*
 * Plays a shared script against every client on a free localhost port, in plain TCP, TLS from the
 * start, or clear text that switches to TLS on a script step. Each connection gets its own
 * Session, which walks the script from its first step: Send writes bytes, possibly in timed
 * segments; Hear compares the next CRLF-ended line from the client; Close, Endless and StartTls
 * end the current run. advance() resumes on the next readyRead, segment timer or finished
 * handshake. Client lines, clear lines, mismatches and the endless byte count are kept on the
 * server, shared by all sessions.
 */
#include "support/ScriptedServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// An endless sender stops here, so that a client that never gives up cannot hold a test forever.
constexpr qint64 EndlessLimit = 64 * 1024 * 1024;
// Endless data is topped up whenever less than this is waiting to be written.
constexpr qint64 EndlessChunk = 16 * 1024;

// Hands over every connection as a QSslSocket still in clear, ready to start TLS on request.
class StlsServer : public QTcpServer
{
public:
    explicit StlsServer(const QSslConfiguration &tls)
        : m_tls(tls)
    { }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The configuration is only stored here; encryption begins when a StartTls step runs.
        socket->setSslConfiguration(m_tls);
        addPendingConnection(socket);
    }

private:
    QSslConfiguration m_tls;
};

} // namespace

// One client connection working through the script.
class ScriptedServer::Session : public QObject
{
public:
    Session(ScriptedServer &server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {
        // The session takes ownership, so the socket is destroyed along with its session.
        m_socket->setParent(this);
        // Disables Nagle's algorithm, so each segment leaves at once instead of being merged with
        // the next.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(m_socket, &QTcpSocket::readyRead, this, &Session::onReadyRead);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Session::onBytesWritten);
        // Runs immediately, so a script that opens with Send greets the client without waiting.
        advance();
    }

    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

private:
    void onReadyRead()
    {
        m_input += m_socket->readAll();
        qsizetype end;
        // A partial line stays buffered: "USER a\r\nPA" yields "USER a" and keeps "PA".
        while ((end = m_input.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_input.first(end);
            m_input.remove(0, end + 2);
            m_server.m_clientLines.append(line);
            // After StartTls, lines are no longer counted as clear.
            if (!m_tlsStarted)
                m_server.m_clearLines.append(line);
            m_heard.append(line);
        }
        advance();
    }

    void onBytesWritten()
    {
        if (!m_endless.isEmpty())
            sendEndlessly();
    }

    void sendEndlessly()
    {
        // The limit is checked before each write, so the total may pass it by less than one copy
        // of the endless bytes.
        while (isOpen() && m_socket->bytesToWrite() < EndlessChunk
            && m_server.m_endlessBytesSent < EndlessLimit) {
            m_socket->write(m_endless);
            m_server.m_endlessBytesSent += m_endless.size();
        }
    }

    // Runs the script until it has to wait for the client or for the next segment.
    void advance()
    {
        // Stops at the script's end, during a segment pause or handshake, or once the socket is no
        // longer connected.
        while (m_step < m_server.m_script.size() && !m_waitingForSegment && !m_handshaking
            && isOpen()) {
            const Step &step = m_server.m_script.at(m_step);
            switch (step.kind) {
            case Step::Kind::Send:
                if (!sendSegment(step))
                    return;
                break;
            case Step::Kind::Hear:
                // With no line yet, the step waits; the next readyRead calls advance() again.
                if (m_heard.isEmpty())
                    return;
                if (m_heard.front() != step.bytes)
                    m_server.m_mismatches.append(QStringLiteral("expected \"%1\", heard \"%2\"")
                                                     .arg(QString::fromUtf8(step.bytes),
                                                         QString::fromUtf8(m_heard.front())));
                // A mismatch is logged, but the line and the step are still consumed, so the
                // script goes on.
                m_heard.removeFirst();
                break;
            case Step::Kind::Close:
                m_socket->disconnectFromHost();
                ++m_step;
                return;
            case Step::Kind::Endless:
                // Later steps wait until the client sends something and advance() runs again.
                m_endless = step.bytes;
                sendEndlessly();
                ++m_step;
                return;
            case Step::Kind::StartTls:
                // Advanced first, so the step after StartTls is the one that runs once the
                // handshake completes.
                ++m_step;
                startTls();
                return;
            }
            ++m_step;
        }
    }

    void startTls()
    {
        auto *socket = qobject_cast<QSslSocket *>(m_socket);
        if (!socket) {
            m_server.m_mismatches.append(QStringLiteral("startsTls() on a server without STLS"));
            return;
        }
        // Set before the handshake, so no line read from here on counts as clear.
        m_tlsStarted = true;
        m_handshaking = true;
        connect(socket, &QSslSocket::encrypted, this, [this] {
            m_handshaking = false;
            advance();
        });
        socket->startServerEncryption();
    }

    // Sends the next segment of a Send step; true when the step is done.
    bool sendSegment(const Step &step)
    {
        // A segment size of zero or less sends everything at once. With 10 bytes and segments of
        // 4, the writes are 4, 4 and 2, and m_sent goes 4, 8, then 12, which ends the step.
        const qsizetype size = step.segmentSize > 0 ? step.segmentSize : step.bytes.size();
        m_socket->write(step.bytes.sliced(m_sent, std::min(size, step.bytes.size() - m_sent)));
        m_socket->flush();
        m_sent += size;
        if (m_sent >= step.bytes.size()) {
            m_sent = 0;
            return true;
        }
        m_waitingForSegment = true;
        // Parented to the session, so the timer is dropped if the session goes first.
        QTimer::singleShot(step.pause, this, [this] {
            m_waitingForSegment = false;
            advance();
        });
        return false;
    }

    ScriptedServer &m_server;
    QTcpSocket *m_socket;
    qsizetype m_step = 0;
    qsizetype m_sent = 0;
    bool m_waitingForSegment = false;
    bool m_tlsStarted = false;
    bool m_handshaking = false;
    QByteArray m_input;
    QList<QByteArray> m_heard;
    QByteArray m_endless;
};

ScriptedServer::ScriptedServer(QList<Step> script, QObject *parent)
    : QObject(parent)
    , m_script(std::move(script))
    , m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &ScriptedServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

ScriptedServer::ScriptedServer(QList<Step> script, const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_script(std::move(script))
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A handshake that never completes is still a connection the client has to let go of.
    connect(server.get(), &QSslServer::startedEncryptionHandshake, this,
        [this](QSslSocket *socket) { track(socket); });
    m_server = std::move(server);
    // A TLS server hands over a connection once its handshake is done, with this signal only.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
        &ScriptedServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

ScriptedServer::ScriptedServer(QList<Step> script, const QSslConfiguration &tls, TlsStart)
    : QObject(nullptr)
    , m_script(std::move(script))
    , m_server(std::make_unique<StlsServer>(tls))
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &ScriptedServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

ScriptedServer::~ScriptedServer() = default;

QString ScriptedServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// A QPointer becomes null once its socket is deleted, so only live, connected sockets are counted.
int ScriptedServer::openConnections() const
{
    return static_cast<int>(
        std::count_if(m_sockets.begin(), m_sockets.end(), [](const QPointer<QTcpSocket> &socket) {
            return socket && socket->state() == QAbstractSocket::ConnectedState;
        }));
}

void ScriptedServer::track(QTcpSocket *socket)
{
    // On the TLS path a socket is seen at handshake start and again when handed over; it is
    // counted only once.
    if (m_sockets.contains(socket))
        return;
    ++m_connectionCount;
    m_sockets.append(socket);
}

void ScriptedServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        track(socket);
        // Sessions are kept until the server is destroyed.
        m_sessions.push_back(std::make_unique<Session>(*this, socket));
    }
}
