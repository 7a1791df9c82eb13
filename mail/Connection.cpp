#include "mail/Connection.h"

#include "mail/CertificateCheck.h"
#include "mail/PlainText.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimerEvent>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace mail {

namespace {

// Bytes the socket may hold before the client reads them; what the client keeps is capped too.
constexpr qint64 SocketBufferSize = 64 * 1024;

// Full verification of the peer and of its name against the host as typed; a certificate
// error ends the connection unless the user pinned that very certificate (onSslErrors).
QSslConfiguration tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // No authority is ever added: adding any, even none, stops Qt from looking up the
    // system's authorities on demand, and only those added would be trusted.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace

QByteArray certificateFingerprint(const QSslCertificate &certificate)
{
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

QString serverWords(QByteArrayView text)
{
    return harmlessText(QString::fromUtf8(text));
}

bool canBeSent(const QString &credential)
{
    return !credential.contains(u'\r') && !credential.contains(u'\n')
        && !credential.contains(QChar(u'\0'));
}

Connection::Connection(Protocol protocol, LogCategory category, QObject *parent)
    : QObject(parent)
    , m_protocol(protocol)
    , m_category(category)
{ }

Connection::~Connection()
{
    closeConnection();
}

void Connection::open(const Account &account, const ServerHistory &history)
{
    m_account = account;
    m_history = history;
    m_outcome = Outcome();
    m_outcome.protocol = m_protocol;
    m_goodbyeHeard = false;
    m_phase = Phase::Connecting;
    const std::optional<ServerAddress> server = parseServer(account.server);
    if (!server || server->protocol != m_protocol) {
        m_outcome.failed = true;
        m_outcome.failure = Failure::InvalidAddress;
        m_outcome.error = QStringLiteral("Adresse de serveur %1 invalide")
                              .arg(m_protocol == Protocol::Imap ? u"IMAP" : u"POP3");
        finish();
        return;
    }
    m_server = *server;
    startConnection();
}

// A plain account is served by a plain socket: a TLS socket, even unused, loads the TLS library,
// which a program whose servers never speak TLS should not carry.
void Connection::startConnection()
{
    m_encrypted = false;
    m_tlsFailure = Failure::None;
    m_tlsProblem.clear();
    m_offeredCertificate.reset();
    qCDebug(m_category) << "connecting to" << m_server.host << m_server.port
                        << (m_server.implicitTls ? "TLS" : "");
    boundStep(m_connectTimeout);
    if (m_server.implicitTls) {
        QSslSocket *socket = createTlsSocket();
        socket->connectToHostEncrypted(m_server.host, m_server.port);
        return;
    }
    if (!m_plainSocket)
        m_plainSocket = createPlainSocket();
    m_socket = m_plainSocket;
    // Unbuffered: each command goes to the system as it is written and each read takes what
    // the system holds, with no copy in Qt's buffers and no write notifier turned on and off
    // around every command. The end of the connection then shows in a read (onReadyRead).
    m_socket->connectToHost(
        m_server.host, m_server.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

// What a socket tells the connection, whichever kind it is.
void Connection::listenTo(QTcpSocket *socket)
{
    socket->setReadBufferSize(SocketBufferSize);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &Connection::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &Connection::onSocketError);
}

// Made for the first plain conversation and kept, with its signals, for every later one.
QTcpSocket *Connection::createPlainSocket()
{
    auto *socket = new QTcpSocket(this);
    listenTo(socket);
    connect(socket, &QTcpSocket::connected, this, &Connection::onConnected);
    return socket;
}

QSslSocket *Connection::createTlsSocket()
{
    auto *socket = new QSslSocket(this);
    listenTo(socket);
    m_socket = socket;
    socket->setSslConfiguration(tlsConfiguration());
    connect(socket, &QSslSocket::sslErrors, this, &Connection::onSslErrors);
    connect(socket, &QSslSocket::encrypted, this, &Connection::onEncrypted);
    return socket;
}

// Only TLS sockets report TLS events, and only while they are the connection's socket.
QSslSocket *Connection::tlsSocket() const
{
    return qobject_cast<QSslSocket *>(m_socket.data());
}

// The connected descriptor passes to a TLS socket that checks the certificate against the host
// as typed, exactly as an implicit TLS connection does. The plain socket closes only its own
// copy of the descriptor, which leaves the connection open.
bool Connection::moveToTlsSocket()
{
    const int descriptor
        = ::fcntl(static_cast<int>(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    closeConnection();
    QSslSocket *socket = createTlsSocket();
    socket->setPeerVerifyName(m_server.host);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

// A certificate the system does not vouch for passes only when it is the one the user pinned
// for this server and nothing else is wrong with it; otherwise the reason is kept for the
// failure that the aborted handshake brings.
void Connection::onSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qCDebug(m_category) << "certificate error:" << error.errorString();
    const QSslCertificate offered = tlsSocket()->peerCertificate();
    m_offeredCertificate = offered;
    const CertificateVerdict verdict
        = judgeCertificate(errors, offered, m_history.pinnedCertificate);
    m_tlsFailure = verdict.failure;
    m_tlsProblem = verdict.problem;
    if (verdict.failure == Failure::None)
        tlsSocket()->ignoreSslErrors(errors);
}

void Connection::onEncrypted()
{
    const QSslCertificate offered = tlsSocket()->peerCertificate();
    // A pin is the only certificate for its server, even where the system trusts another.
    if (!m_history.pinnedCertificate.isEmpty()
        && certificateFingerprint(offered) != m_history.pinnedCertificate)
        return failTls(Failure::CertificateChanged, QString(), offered);
    m_encrypted = true;
    if (m_phase == Phase::Connecting)
        return onConnected();
    // What the server said in clear may have been forged: the client asks again.
    m_outcome.stlsCompleted = true;
    m_phase = Phase::Talking;
    upgraded();
}

void Connection::onConnected()
{
    m_phase = Phase::Talking;
    boundStep(m_replyTimeout);
    received({});
}

void Connection::write(const QByteArray &bytes)
{
    m_socket->write(bytes);
    // Hand the bytes to the system now rather than on the next pass of the event loop.
    m_socket->flush();
}

void Connection::boundStep(std::chrono::milliseconds timeout)
{
    const Clock::time_point now = Clock::now();
    m_stepDeadline = now + timeout;
    if (m_timer.isActive() && m_timerEnd <= m_stepDeadline)
        return;
    m_timer.start(static_cast<int>(timeout.count()), this);
    m_timerEnd = m_stepDeadline;
}

void Connection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    const Clock::time_point now = Clock::now();
    m_timer.stop();
    if (now < m_stepDeadline) {
        // A later step moved the deadline, or the timer fired a little early.
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(m_stepDeadline - now);
        m_timer.start(static_cast<int>(rest.count()), this);
        m_timerEnd = m_stepDeadline;
        return;
    }
    stepTimedOut();
}

void Connection::stepTimedOut()
{
    streamError(m_phase == Phase::Connecting ? QStringLiteral("Délai de connexion dépassé")
                                             : QStringLiteral("Le serveur ne répond pas"),
        Failure::TimedOut);
}

void Connection::onReadyRead()
{
    // As much as the socket may hold, through the stack rather than a new array per reply;
    // whatever is left signals again.
    char chunk[SocketBufferSize];
    const qint64 count = m_socket->read(chunk, sizeof chunk);
    if (count > 0)
        received(QByteArrayView(chunk, count));
    // The connection may have ended while its last bytes were read; unnoticed, a closed
    // connection would wait for the step's time-out.
    if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        onSocketError();
}

void Connection::onSocketError()
{
    if (!m_socket)
        return;
    // Whatever arrived before the connection ended still counts; a connection never made
    // holds nothing.
    if (m_phase != Phase::Connecting && m_socket->bytesAvailable() > 0)
        onReadyRead();
    const bool handshaking = m_phase == Phase::Connecting || m_phase == Phase::Handshake;
    if (!m_socket || (!awaitsReply() && !handshaking))
        return;
    socketFailed();
}

// Turns what the socket reports into the account's failure.
void Connection::socketFailed()
{
    if (m_tlsFailure != Failure::None)
        return failTls(m_tlsFailure, m_tlsProblem, m_offeredCertificate);
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::UnknownSocketError:
        return streamError(
            QStringLiteral("Connexion fermée par le serveur"), Failure::ConnectionLost);
    case QAbstractSocket::HostNotFoundError:
        return streamError(m_socket->errorString(), Failure::UnknownHost);
    case QAbstractSocket::ConnectionRefusedError:
        return streamError(m_socket->errorString(), Failure::ConnectionRefused);
    case QAbstractSocket::SocketTimeoutError:
        return streamError(m_socket->errorString(), Failure::TimedOut);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        qCDebug(m_category) << "TLS failed:" << m_socket->errorString();
        return failTls(Failure::TlsFailed, QStringLiteral("négociation TLS échouée"));
    default:
        return streamError(m_socket->errorString(), Failure::ConnectionLost);
    }
}

// Bytes that came after the answer were sent in clear, and TLS would hand them on as if they
// were encrypted: a server that sends them is not to be trusted with the conversation.
void Connection::upgradeAnswered(bool accepted, qsizetype unread)
{
    const QString command = upgradeCommand(m_protocol);
    if (!accepted)
        return failTls(Failure::TlsFailed, QStringLiteral("%1 refusé par le serveur").arg(command));
    if (unread > 0 || m_socket->bytesAvailable() > 0)
        return failTls(
            Failure::TlsFailed, QStringLiteral("données en clair après %1").arg(command));
    if (!moveToTlsSocket())
        return failTls(Failure::TlsFailed, QStringLiteral("négociation TLS échouée"));
    m_phase = Phase::Handshake;
    boundStep(m_replyTimeout);
    tlsSocket()->startClientEncryption();
}

bool Connection::upgradeWithdrawn()
{
    if (!m_history.knownForUpgrade())
        return false;
    fail(QStringLiteral("Le serveur ne propose plus %1").arg(upgradeCommand(m_protocol)),
        Stream::InStep, Failure::UpgradeRemoved);
    return true;
}

bool Connection::credentialsUnsendable()
{
    if (!signsInWithToken()) {
        if (canBeSent(m_account.login) && canBeSent(m_account.password))
            return false;
        fail(QStringLiteral("Identifiant ou mot de passe invalide"), Stream::InStep,
            Failure::InvalidCredentials);
        return true;
    }
    if (!canBeSent(m_account.login)) {
        fail(QStringLiteral("Identifiant invalide"), Stream::InStep, Failure::InvalidCredentials);
        return true;
    }
    if (isSendableToken(m_account.accessToken))
        return false;
    fail(QStringLiteral("jeton d'accès illisible"), Stream::InStep, Failure::TokenUnavailable);
    return true;
}

bool Connection::tokenWithheld()
{
    if (!signsInWithToken() || m_encrypted)
        return false;
    fail(QStringLiteral("Le serveur ne propose pas %1 : jeton d'accès non envoyé")
             .arg(upgradeCommand(m_protocol)),
        Stream::InStep, Failure::TokenNeedsTls);
    return true;
}

void Connection::refuseLogin(Failure failure, QByteArrayView words)
{
    m_outcome.failed = true;
    m_outcome.failure = failure;
    m_outcome.error = QStringLiteral("Connexion refusée : %1").arg(serverWords(words));
    m_phase = Phase::LeavingRefused;
    sendClosing();
}

void Connection::closingAnswered(bool accepted, QByteArrayView words)
{
    if (m_phase == Phase::LeavingRefused) {
        closeConnection();
        return finish();
    }
    if (!accepted)
        return failClosing(QStringLiteral("Fin de session refusée : %1").arg(serverWords(words)));
    finish();
}

void Connection::abandon()
{
    m_timer.stop();
    closeConnection();
    m_phase = Phase::Idle;
}

void Connection::leave()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return finish();
    m_phase = Phase::Leaving;
    sendClosing();
}

void Connection::streamError(const QString &error, Failure failure)
{
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Reporting:
        return;
    case Phase::LeavingRefused:
        closeConnection();
        return finish();
    case Phase::Leaving:
        if (m_goodbyeHeard)
            return finish();
        return failClosing(error);
    default:
        return fail(error, Stream::Broken, failure);
    }
}

void Connection::failTls(
    Failure failure, const QString &problem, const std::optional<QSslCertificate> &certificate)
{
    m_outcome.tlsProblem = problem;
    m_outcome.certificate = certificate;
    streamError(tlsErrorText(failure, problem), failure);
}

void Connection::fail(const QString &error, Stream stream, Failure failure)
{
    qCDebug(m_category) << "account failed:" << error;
    m_outcome.failed = true;
    m_outcome.error = error;
    m_outcome.failure = failure;
    if (stream == Stream::Broken)
        closeConnection();
    leave();
}

void Connection::failClosing(const QString &error)
{
    qCDebug(m_category) << "closing failed:" << error;
    m_outcome.closingFailed = true;
    m_outcome.closingError = error;
    finish();
}

void Connection::closeConnection()
{
    if (!m_socket)
        return;
    // What the socket signals while it closes finds no conversation (see onSocketError).
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    // The plain socket serves every plain conversation, with its signals; a TLS socket serves one.
    if (socket == m_plainSocket) {
        socket->abort();
        return;
    }
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// The outcome is delivered from the event loop: the caller hears of a conversation only after
// it started it, and a receiver may start the next one at once, or open a dialog, without
// running into the end of this one; until then the client counts as running.
void Connection::finish()
{
    m_timer.stop();
    closeConnection();
    m_phase = Phase::Reporting;
    m_account = {};
    m_history = {};
    conversationEnds();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_phase = Phase::Idle;
            // A receiver may start the next conversation, which resets m_outcome.
            const Outcome outcome = m_outcome;
            Q_EMIT finished(outcome);
        },
        Qt::QueuedConnection);
}

} // namespace mail
