#include "pop3/Client.h"

#include "pop3/CertificateCheck.h"
#include "pop3/HeaderHolder.h"
#include "pop3/PlainText.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QSslConfiguration>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace pop3 {

// Commands and replies, for debugging; passwords are never written.
Q_LOGGING_CATEGORY(lcPop3, "tarvemo.pop3", QtInfoMsg)

namespace {

// Bytes the socket may hold before the client reads them; what the reader keeps is capped too.
constexpr qint64 SocketBufferSize = 64 * 1024;

bool isPositive(const QByteArray &line)
{
    return line.startsWith("+OK") && (line.size() == 3 || line.at(3) == ' ' || line.at(3) == '\t');
}

QString quoted(const QByteArray &line)
{
    return harmlessText(QString::fromUtf8(line));
}

// A CR, LF or NUL in a credential would end the command early and smuggle in another one.
bool canBeSent(const QString &credential)
{
    return !credential.contains(u'\r') && !credential.contains(u'\n')
        && !credential.contains(QChar(u'\0'));
}

// The message count of a STAT reply ("+OK count size"), when it is a decimal number that fits.
std::optional<int> messageCount(const QByteArray &line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2 || fields.at(1).isEmpty())
        return std::nullopt;
    const QByteArray &digits = fields.at(1);
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const int count = digits.toInt(&ok);
    return ok ? std::optional<int>(count) : std::nullopt;
}

// The capability lines of a CAPA reply name STLS (RFC 2595).
bool offersStls(const QByteArray &capabilities)
{
    const QList<QByteArray> lines = capabilities.split('\n');
    return std::any_of(lines.begin(), lines.end(), [](const QByteArray &line) {
        const QByteArray name = line.trimmed().split(' ').front();
        return name.compare("STLS", Qt::CaseInsensitive) == 0;
    });
}

// The response code of a negative reply, "-ERR [CODE] text" (RFC 2449, RFC 3206), when it
// names a refusal that is not about the login or the password. Codes are hierarchical and
// case-insensitive; [AUTH], an unknown code or a "[" left open say no more than "-ERR" alone.
std::optional<Failure> refusalOf(const QByteArray &line)
{
    if (!line.startsWith("-ERR"))
        return std::nullopt;
    const QByteArray text = line.mid(4).trimmed();
    const qsizetype end = text.indexOf(']');
    if (!text.startsWith('[') || end < 0)
        return std::nullopt;
    const QList<QByteArray> levels = text.mid(1, end - 1).trimmed().toUpper().split('/');
    const QByteArray second = levels.size() > 1 ? levels.at(1).trimmed() : QByteArray();
    const QByteArray first = levels.front().trimmed();
    if (first == "LOGIN-DELAY")
        return Failure::LoginDelayed;
    if (first == "IN-USE")
        return Failure::MailboxInUse;
    if (first == "SYS" && second == "TEMP")
        return Failure::ServerTemporary;
    if (first == "SYS" && second == "PERM")
        return Failure::ServerPermanent;
    return std::nullopt;
}

} // namespace

QByteArray certificateFingerprint(const QSslCertificate &certificate)
{
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

Client::Client(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Client::onTimeout);
}

Client::~Client()
{
    closeConnection();
}

void Client::check(const Account &account, HeaderHolder &holder, const ServerHistory &history)
{
    if (isRunning()) {
        qCWarning(lcPop3) << "check asked for while one runs; ignored";
        return;
    }
    m_account = account;
    m_history = history;
    m_holder = &holder;
    m_outcome = Outcome();
    m_reader.reset();
    m_state = State::Connecting;
    const std::optional<ServerAddress> server = parseServer(account.server);
    if (!server) {
        m_outcome.failed = true;
        m_outcome.failure = Failure::InvalidAddress;
        m_outcome.error = QStringLiteral("Adresse de serveur POP3 invalide");
        finish();
        return;
    }
    m_server = *server;
    startConnection();
}

// A plain account is served by a plain socket: a TLS socket, even unused, loads the TLS library,
// which a program whose servers never speak TLS should not carry.
void Client::startConnection()
{
    m_encrypted = false;
    m_tlsFailure = Failure::None;
    m_tlsProblem.clear();
    m_offeredCertificate.reset();
    qCDebug(lcPop3) << "connecting to" << m_server.host << m_server.port
                    << (m_server.implicitTls ? "TLS" : "");
    m_timer.start(m_connectTimeout);
    if (m_server.implicitTls) {
        QSslSocket *socket = createTlsSocket();
        socket->connectToHostEncrypted(m_server.host, m_server.port);
        return;
    }
    adoptSocket(new QTcpSocket(this));
    connect(m_socket, &QTcpSocket::connected, this, &Client::onConnected);
    m_socket->connectToHost(m_server.host, m_server.port);
}

void Client::adoptSocket(QTcpSocket *socket)
{
    m_socket = socket;
    m_socket->setReadBufferSize(SocketBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &Client::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &Client::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &Client::onSocketError);
}

QSslSocket *Client::createTlsSocket()
{
    auto *socket = new QSslSocket(this);
    adoptSocket(socket);
    socket->setSslConfiguration(tlsConfiguration());
    connect(socket, &QSslSocket::sslErrors, this, &Client::onSslErrors);
    connect(socket, &QSslSocket::encrypted, this, &Client::onEncrypted);
    return socket;
}

// Only TLS sockets report TLS events, and only while they are the connection's socket.
QSslSocket *Client::tlsSocket() const
{
    return qobject_cast<QSslSocket *>(m_socket.data());
}

// The connected descriptor passes to a TLS socket that checks the certificate against the host
// as typed, exactly as a pop3s connection does. The plain socket closes only its own copy of
// the descriptor, which leaves the connection open.
bool Client::moveToTlsSocket()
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

// Full verification of the peer and of its name against the host as typed; a certificate
// error ends the connection unless the user pinned that very certificate (onSslErrors).
QSslConfiguration Client::tlsConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // No authority is ever added: adding any, even none, stops Qt from looking up the
    // system's authorities on demand, and only those added would be trusted.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

// A certificate the system does not vouch for passes only when it is the one the user pinned
// for this server and nothing else is wrong with it; otherwise the reason is kept for the
// failure that the aborted handshake brings.
void Client::onSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qCDebug(lcPop3) << "certificate error:" << error.errorString();
    const QSslCertificate offered = tlsSocket()->peerCertificate();
    m_offeredCertificate = offered;
    const CertificateVerdict verdict
        = judgeCertificate(errors, offered, m_history.pinnedCertificate);
    m_tlsFailure = verdict.failure;
    m_tlsProblem = verdict.problem;
    if (verdict.failure == Failure::None)
        tlsSocket()->ignoreSslErrors(errors);
}

void Client::onEncrypted()
{
    const QSslCertificate offered = tlsSocket()->peerCertificate();
    // A pin is the only certificate for its server, even where the system trusts another.
    if (!m_history.pinnedCertificate.isEmpty()
        && certificateFingerprint(offered) != m_history.pinnedCertificate)
        return failTls(Failure::CertificateChanged, QString(), offered);
    m_encrypted = true;
    if (m_state == State::Connecting)
        return onConnected();
    // What the server said in clear may have been forged: its capabilities are asked again.
    m_outcome.stlsCompleted = true;
    m_state = State::Capabilities;
    send("CAPA");
}

void Client::onConnected()
{
    m_state = State::Greeting;
    m_timer.start(m_replyTimeout);
    processReplies();
}

void Client::send(const QByteArray &command, const QByteArray &logged)
{
    qCDebug(lcPop3).noquote() << "C:" << (logged.isEmpty() ? command : logged);
    m_socket->write(command + "\r\n");
    // Hand the command to the system now rather than on the next pass of the event loop.
    m_socket->flush();
    m_timer.start(m_replyTimeout);
}

void Client::onReadyRead()
{
    // As much as the socket may hold, through the stack rather than a new array per reply;
    // whatever is left signals again.
    char chunk[SocketBufferSize];
    const qint64 received = m_socket->read(chunk, sizeof chunk);
    if (received > 0)
        m_reader.append(QByteArrayView(chunk, received));
    processReplies();
    // The connection may have ended while its last bytes were read; unnoticed, a closed
    // connection would wait for the reply time-out.
    if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        onSocketError();
}

void Client::onSocketError()
{
    if (!m_socket)
        return;
    // Whatever arrived before the connection ended still counts; a connection never made
    // holds nothing.
    if (m_state != State::Connecting && m_socket->bytesAvailable() > 0)
        onReadyRead();
    const bool handshaking = m_state == State::Connecting || m_state == State::Handshake;
    if (!m_socket || (!awaitsReply() && !handshaking))
        return;
    socketFailed();
}

// Turns what the socket reports into the account's failure.
void Client::socketFailed()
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
        qCDebug(lcPop3) << "TLS failed:" << m_socket->errorString();
        return failTls(Failure::TlsFailed, QStringLiteral("négociation TLS échouée"));
    default:
        return streamError(m_socket->errorString(), Failure::ConnectionLost);
    }
}

void Client::onTimeout()
{
    streamError(m_state == State::Connecting ? QStringLiteral("Délai de connexion dépassé")
                                             : QStringLiteral("Le serveur ne répond pas"),
        Failure::TimedOut);
}

bool Client::awaitsReply() const
{
    return m_state != State::Idle && m_state != State::Connecting && m_state != State::Handshake
        && m_state != State::Reporting;
}

void Client::processReplies()
{
    while (awaitsReply() && handleUnit()) { }
}

bool Client::handleUnit()
{
    QByteArray unit;
    const bool body = m_state == State::CapabilityList || m_state == State::Header;
    const ReplyReader::Result result = body ? m_reader.readBody(unit) : m_reader.readLine(unit);
    if (result == ReplyReader::Result::NeedMore)
        return false;
    if (result == ReplyReader::Result::Failed) {
        streamError(m_reader.error(), Failure::BrokenReply);
        return false;
    }
    if (body)
        handleBody(unit);
    else
        handleStatus(unit);
    return true;
}

void Client::handleStatus(const QByteArray &line)
{
    qCDebug(lcPop3).noquote() << "S:" << line;
    const bool positive = isPositive(line);
    switch (m_state) {
    case State::Greeting:
        if (!positive)
            return fail(QStringLiteral("Accueil refusé : %1").arg(quoted(line)), Stream::InStep,
                refusalOf(line).value_or(Failure::BrokenReply));
        m_state = State::Capabilities;
        return send("CAPA");
    case State::Capabilities:
        // Servers without CAPA answer -ERR; the login goes on either way.
        if (positive) {
            m_state = State::CapabilityList;
            return;
        }
        return handleCapabilities({});
    case State::StartTls:
        if (!positive)
            return failTls(Failure::TlsFailed, QStringLiteral("STLS refusé par le serveur"));
        return upgradeConnection();
    case State::User:
        if (!positive)
            return refuseLogin(line);
        m_state = State::Password;
        m_outcome.passwordInClear = !m_encrypted;
        return send("PASS " + m_account.password.toUtf8(), "PASS ****");
    case State::Password:
        if (!positive)
            return refuseLogin(line);
        m_state = State::Status;
        return send("STAT");
    case State::Status:
        return readCount(line);
    case State::Top:
        if (!positive)
            return fail(QStringLiteral("En-tête refusé : %1").arg(quoted(line)), Stream::InStep);
        m_state = State::Header;
        return;
    case State::LoginQuit:
        closeConnection();
        return finishSteps();
    case State::Quit:
        if (!positive)
            return failClosing(QStringLiteral("Fin de session refusée : %1").arg(quoted(line)));
        return finish();
    default:
        return;
    }
}

void Client::handleBody(const QByteArray &body)
{
    if (m_state == State::Header) {
        m_holder->setHeader(body);
        return finishSteps();
    }
    handleCapabilities(body);
}

// STLS when the server offers it on a plain connection, and never a password in clear to a
// server that completed STLS before (a downgrade, or a server that changed under the user).
void Client::handleCapabilities(const QByteArray &list)
{
    if (m_encrypted)
        return sendUser();
    if (offersStls(list)) {
        m_state = State::StartTls;
        return send("STLS");
    }
    if (m_history.stlsRequired)
        return fail(QStringLiteral("Le serveur ne propose plus STLS"), Stream::InStep,
            Failure::StlsRemoved);
    sendUser();
}

// Bytes that came after the STLS answer were sent in clear, and TLS would hand them on as if
// they were encrypted: a server that sends them is not to be trusted with the conversation.
void Client::upgradeConnection()
{
    if (m_reader.pending() > 0 || m_socket->bytesAvailable() > 0)
        return failTls(Failure::TlsFailed, QStringLiteral("données en clair après STLS"));
    if (!moveToTlsSocket())
        return failTls(Failure::TlsFailed, QStringLiteral("négociation TLS échouée"));
    m_state = State::Handshake;
    m_timer.start(m_replyTimeout);
    tlsSocket()->startClientEncryption();
}

void Client::sendUser()
{
    if (!canBeSent(m_account.login) || !canBeSent(m_account.password))
        return fail(QStringLiteral("Identifiant ou mot de passe invalide"), Stream::InStep,
            Failure::InvalidCredentials);
    m_state = State::User;
    send("USER " + m_account.login.toUtf8());
}

// The client ends a refused login itself: it sends QUIT and closes whatever the answer.
void Client::refuseLogin(const QByteArray &line)
{
    m_outcome.failed = true;
    const Failure refused
        = m_state == State::User ? Failure::LoginRefused : Failure::PasswordRefused;
    m_outcome.failure = refusalOf(line).value_or(refused);
    m_outcome.error = QStringLiteral("Connexion refusée : %1").arg(quoted(line));
    m_state = State::LoginQuit;
    send("QUIT");
}

void Client::readCount(const QByteArray &line)
{
    if (!isPositive(line))
        return fail(QStringLiteral("Nombre de messages refusé : %1").arg(quoted(line)),
            Stream::InStep, refusalOf(line).value_or(Failure::BrokenReply));
    const std::optional<int> count = messageCount(line);
    if (!count)
        return fail(
            QStringLiteral("Nombre de messages illisible : %1").arg(quoted(line)), Stream::InStep);
    m_outcome.count = *count;
    if (*count == 0)
        return finishSteps();
    m_holder->clear();
    m_state = State::Top;
    send("TOP 1 0");
}

void Client::streamError(const QString &error, Failure failure)
{
    switch (m_state) {
    case State::Idle:
    case State::Reporting:
        return;
    case State::LoginQuit:
        closeConnection();
        return finishSteps();
    case State::Quit:
        return failClosing(error);
    default:
        return fail(error, Stream::Broken, failure);
    }
}

void Client::failTls(
    Failure failure, const QString &problem, const std::optional<QSslCertificate> &certificate)
{
    m_outcome.tlsProblem = problem;
    m_outcome.certificate = certificate;
    streamError(tlsErrorText(failure, problem), failure);
}

void Client::fail(const QString &error, Stream stream, Failure failure)
{
    qCDebug(lcPop3) << "account failed:" << error;
    m_outcome.failed = true;
    m_outcome.error = error;
    m_outcome.failure = failure;
    if (stream == Stream::Broken)
        closeConnection();
    finishSteps();
}

void Client::failClosing(const QString &error)
{
    qCDebug(lcPop3) << "closing failed:" << error;
    m_outcome.closingFailed = true;
    m_outcome.closingError = error;
    finish();
}

void Client::finishSteps()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    m_state = State::Quit;
    send("QUIT");
}

void Client::closeConnection()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

// The outcome is delivered from the event loop: the caller hears of a check only after check()
// has returned, and a receiver may start the next check at once, or open a dialog, without
// running into the end of this one; until then the client counts as running.
void Client::finish()
{
    m_timer.stop();
    closeConnection();
    m_state = State::Reporting;
    m_holder = nullptr;
    m_account = {};
    m_history = {};
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_state = State::Idle;
            // A receiver may start the next check, which resets m_outcome.
            const Outcome outcome = m_outcome;
            Q_EMIT finished(outcome);
        },
        Qt::QueuedConnection);
}

} // namespace pop3
