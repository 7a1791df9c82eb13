#include "pop3/Client.h"

#include "pop3/HeaderHolder.h"
#include "pop3/PlainText.h"

#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QTcpSocket>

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

} // namespace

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

void Client::check(const Account &account, HeaderHolder &holder)
{
    if (isRunning()) {
        qCWarning(lcPop3) << "check asked for while one runs; ignored";
        return;
    }
    m_account = account;
    m_holder = &holder;
    m_outcome = {};
    m_reader.reset();
    m_state = State::Connecting;
    const std::optional<ServerAddress> server = parseServer(account.server);
    if (!server) {
        m_outcome.failed = true;
        m_outcome.error = QStringLiteral("Adresse de serveur POP3 invalide");
        finish();
        return;
    }
    m_server = *server;
    startConnection();
}

void Client::startConnection()
{
    // Plain connections skip QSslSocket, which would relay every byte through a second socket.
    QSslSocket *tlsSocket = m_server.implicitTls ? new QSslSocket(this) : nullptr;
    m_socket = tlsSocket ? tlsSocket : new QTcpSocket(this);
    m_socket->setReadBufferSize(SocketBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &Client::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &Client::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &Client::onSocketError);
    qCDebug(lcPop3) << "connecting to" << m_server.host << m_server.port
                    << (m_server.implicitTls ? "TLS" : "");
    m_timer.start(m_connectTimeout);
    if (tlsSocket) {
        startTls(tlsSocket);
        return;
    }
    connect(m_socket, &QTcpSocket::connected, this, &Client::onConnected);
    m_socket->connectToHost(
        m_server.host, m_server.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

// Full verification of the peer and its name; a certificate error ends the connection.
void Client::startTls(QSslSocket *socket)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(m_caCertificates);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(configuration);
    connect(socket, &QSslSocket::encrypted, this, &Client::onConnected);
    socket->connectToHostEncrypted(m_server.host, m_server.port);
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
    // An unbuffered socket finds the end of the connection inside read() and gives no signal for
    // it; unnoticed, a closed connection would wait for the reply time-out.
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
    if (!m_socket || (!awaitsReply() && m_state != State::Connecting))
        return;
    const bool clean = m_socket->error() == QAbstractSocket::RemoteHostClosedError
        || m_socket->error() == QAbstractSocket::UnknownSocketError;
    streamError(
        clean ? QStringLiteral("Connexion fermée par le serveur") : m_socket->errorString());
}

void Client::onTimeout()
{
    streamError(m_state == State::Connecting ? QStringLiteral("Délai de connexion dépassé")
                                             : QStringLiteral("Le serveur ne répond pas"));
}

bool Client::awaitsReply() const
{
    return m_state != State::Idle && m_state != State::Connecting && m_state != State::Reporting;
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
        streamError(m_reader.error());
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
            return fail(QStringLiteral("Accueil refusé : %1").arg(quoted(line)), Stream::InStep);
        m_state = State::Capabilities;
        return send("CAPA");
    case State::Capabilities:
        // Servers without CAPA answer -ERR; the login goes on either way.
        if (positive) {
            m_state = State::CapabilityList;
            return;
        }
        return sendUser();
    case State::User:
        if (!positive)
            return refuseLogin(line);
        m_state = State::Password;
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
    sendUser();
}

void Client::sendUser()
{
    if (!canBeSent(m_account.login) || !canBeSent(m_account.password))
        return fail(QStringLiteral("Identifiant ou mot de passe invalide"), Stream::InStep);
    m_state = State::User;
    send("USER " + m_account.login.toUtf8());
}

// The client ends a refused login itself: it sends QUIT and closes whatever the answer.
void Client::refuseLogin(const QByteArray &line)
{
    m_outcome.failed = true;
    m_outcome.error = QStringLiteral("Connexion refusée : %1").arg(quoted(line));
    m_state = State::LoginQuit;
    send("QUIT");
}

void Client::readCount(const QByteArray &line)
{
    if (!isPositive(line))
        return fail(
            QStringLiteral("Nombre de messages refusé : %1").arg(quoted(line)), Stream::InStep);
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

void Client::streamError(const QString &error)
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
        return fail(error, Stream::Broken);
    }
}

void Client::fail(const QString &error, Stream stream)
{
    qCDebug(lcPop3) << "account failed:" << error;
    m_outcome.failed = true;
    m_outcome.error = error;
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
