#include "imap/Client.h"

#include "pop3/CertificateCheck.h"
#include "pop3/HeaderHolder.h"
#include "pop3/PlainText.h"

#include <QLoggingCategory>
#include <QSslConfiguration>

#include <algorithm>

namespace imap {

// Commands and responses, for debugging; passwords are never written.
Q_LOGGING_CATEGORY(lcImap, "tarvemo.imap", QtInfoMsg)

using pop3::Failure;

namespace {

constexpr qint64 SocketBufferSize = 64 * 1024;

QString quoted(const QByteArray &text)
{
    return pop3::harmlessText(QString::fromUtf8(text));
}

// A CR, LF or NUL in a credential would end the command early and smuggle in another one.
bool canBeSent(const QString &credential)
{
    return !credential.contains(u'\r') && !credential.contains(u'\n')
        && !credential.contains(QChar(u'\0'));
}

// An IMAP string for LOGIN: quoted when every byte is printable ASCII, otherwise a literal,
// which the caller sends in parts (the text up to "{n}", then the bytes after the go-ahead).
QByteArrayList loginString(const QByteArray &value)
{
    const bool printable
        = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (!printable)
        return { '{' + QByteArray::number(value.size()) + '}', value };
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return { '"' + escaped + '"' };
}

// The capability list of a CAPABILITY response or response code, upper-cased.
QByteArrayList capabilityList(const QByteArray &text)
{
    QByteArrayList list = text.toUpper().split(' ');
    list.removeAll(QByteArray());
    return list;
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

bool Client::hasCapability(const QByteArray &name) const
{
    return m_capabilities.contains(name);
}

void Client::check(
    const pop3::Account &account, pop3::HeaderHolder &holder, const pop3::ServerHistory &history)
{
    if (isRunning()) {
        qCWarning(lcImap) << "check asked for while one runs; ignored";
        return;
    }
    m_purpose = Purpose::Check;
    m_holder = &holder;
    start(account, history);
}

void Client::watch(const pop3::Account &account, const pop3::ServerHistory &history)
{
    if (isRunning()) {
        qCWarning(lcImap) << "watch asked for while a conversation runs; ignored";
        return;
    }
    m_purpose = Purpose::Watch;
    m_holder = nullptr;
    start(account, history);
}

void Client::stop()
{
    m_timer.stop();
    closeConnection();
    m_state = State::Idle;
}

void Client::start(const pop3::Account &account, const pop3::ServerHistory &history)
{
    m_account = account;
    m_history = history;
    m_outcome = pop3::Outcome();
    m_parser.reset();
    m_capabilities.clear();
    m_parts.clear();
    m_oldestUnseen = -1;
    m_exists = -1;
    m_header.clear();
    m_byeHeard = false;
    m_state = State::Connecting;
    const std::optional<pop3::ServerAddress> server = pop3::parseServer(account.server);
    if (!server || server->protocol != pop3::Protocol::Imap) {
        m_outcome.failed = true;
        m_outcome.failure = Failure::InvalidAddress;
        m_outcome.error = QStringLiteral("Adresse de serveur IMAP invalide");
        finish();
        return;
    }
    m_server = *server;
    startConnection();
}

// A plain imap:// connection may turn to TLS with STARTTLS, so every connection is a
// QSslSocket; until its handshake it passes the bytes through as they are.
void Client::startConnection()
{
    m_encrypted = false;
    m_tlsFailure = Failure::None;
    m_tlsProblem.clear();
    m_offeredCertificate.reset();
    m_socket = new QSslSocket(this);
    m_socket->setReadBufferSize(SocketBufferSize);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // No authority is ever added: adding any, even none, stops Qt from looking up the
    // system's authorities on demand, and only those added would be trusted.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(configuration);
    connect(m_socket, &QTcpSocket::readyRead, this, &Client::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &Client::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &Client::onSocketError);
    connect(m_socket, &QSslSocket::sslErrors, this, &Client::onSslErrors);
    connect(m_socket, &QSslSocket::encrypted, this, &Client::onEncrypted);
    qCDebug(lcImap) << "connecting to" << m_server.host << m_server.port
                    << (m_server.implicitTls ? "TLS" : "");
    m_timer.start(m_connectTimeout);
    if (m_server.implicitTls) {
        m_socket->connectToHostEncrypted(m_server.host, m_server.port);
        return;
    }
    connect(m_socket, &QTcpSocket::connected, this, &Client::onConnected);
    m_socket->connectToHost(m_server.host, m_server.port);
}

void Client::onSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qCDebug(lcImap) << "certificate error:" << error.errorString();
    const QSslCertificate offered = m_socket->peerCertificate();
    m_offeredCertificate = offered;
    const pop3::CertificateVerdict verdict
        = pop3::judgeCertificate(errors, offered, m_history.pinnedCertificate);
    m_tlsFailure = verdict.failure;
    m_tlsProblem = verdict.problem;
    if (verdict.failure == Failure::None)
        m_socket->ignoreSslErrors(errors);
}

void Client::onEncrypted()
{
    const QSslCertificate offered = m_socket->peerCertificate();
    // A pin is the only certificate for its server, even where the system trusts another.
    if (!m_history.pinnedCertificate.isEmpty()
        && pop3::certificateFingerprint(offered) != m_history.pinnedCertificate)
        return failTls(Failure::CertificateChanged, QString(), offered);
    m_encrypted = true;
    if (m_state == State::Connecting)
        return onConnected();
    // What the server said in clear may have been forged: its capabilities are asked again.
    m_outcome.stlsCompleted = true;
    m_capabilities.clear();
    m_state = State::Capability;
    command("CAPABILITY");
}

void Client::onConnected()
{
    m_state = State::Greeting;
    m_timer.start(m_replyTimeout);
    processResponses();
}

// Sends a command under a new tag; a command with literals goes out up to its first literal
// and the rest follows each go-ahead of the server (sendParts()).
void Client::command(const QByteArray &text, const QByteArray &logged)
{
    m_tag = 't' + QByteArray::number(++m_tagNumber);
    m_loggedCommand = logged.isEmpty() ? text : logged;
    m_parts = { m_tag + ' ' + text };
    m_timer.start(m_replyTimeout);
    sendParts();
}

void Client::sendParts()
{
    QByteArray line;
    while (!m_parts.isEmpty()) {
        line += m_parts.takeFirst();
        if (line.endsWith('}') && !m_parts.isEmpty())
            break;
    }
    qCDebug(lcImap).noquote() << "C:" << m_tag << m_loggedCommand;
    m_socket->write(line + "\r\n");
    m_socket->flush();
}

void Client::onReadyRead()
{
    char chunk[SocketBufferSize];
    const qint64 received = m_socket->read(chunk, sizeof chunk);
    if (received > 0)
        m_parser.append(QByteArrayView(chunk, received));
    processResponses();
    if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        onSocketError();
}

void Client::onSocketError()
{
    if (!m_socket)
        return;
    if (m_state != State::Connecting && m_socket->bytesAvailable() > 0)
        onReadyRead();
    const bool handshaking = m_state == State::Connecting || m_state == State::Handshake;
    if (!m_socket || (!awaitsResponse() && !handshaking))
        return;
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
        return failTls(Failure::TlsFailed, QStringLiteral("négociation TLS échouée"));
    default:
        return streamError(m_socket->errorString(), Failure::ConnectionLost);
    }
}

void Client::onTimeout()
{
    if (m_state == State::Watching)
        return renewIdle();
    streamError(m_state == State::Connecting ? QStringLiteral("Délai de connexion dépassé")
                                             : QStringLiteral("Le serveur ne répond pas"),
        Failure::TimedOut);
}

bool Client::awaitsResponse() const
{
    return m_state != State::Idle && m_state != State::Connecting && m_state != State::Handshake
        && m_state != State::Reporting;
}

void Client::processResponses()
{
    while (awaitsResponse()) {
        Response response;
        const ResponseParser::Result result = m_parser.read(response);
        if (result == ResponseParser::Result::NeedMore)
            return;
        if (result == ResponseParser::Result::Failed)
            return streamError(m_parser.error(), Failure::BrokenReply);
        handleResponse(response);
    }
}

void Client::handleResponse(const Response &response)
{
    switch (response.kind) {
    case Response::Kind::Untagged:
        return handleUntagged(response);
    case Response::Kind::Continuation:
        return handleContinuation(response);
    case Response::Kind::Tagged:
        qCDebug(lcImap).noquote() << "S:" << response.tag << response.text;
        if (response.tag != m_tag)
            return fail(QStringLiteral("Réponse à une commande inconnue"), Stream::Broken);
        return handleTagged(response);
    }
}

void Client::handleUntagged(const Response &response)
{
    const QByteArray keyword = response.keyword();
    if (keyword == "CAPABILITY")
        m_capabilities = capabilityList(response.rest());
    else if (response.code().toUpper().startsWith("CAPABILITY "))
        m_capabilities = capabilityList(response.code().sliced(11));
    if (m_state == State::Greeting)
        return handleGreeting(response);
    if (keyword == "BYE") {
        m_byeHeard = true;
        if (m_state == State::Logout || m_state == State::LoginLogout)
            return;
        return fail(QStringLiteral("Connexion fermée par le serveur : %1")
                        .arg(quoted(response.humanText())),
            Stream::Broken, Failure::ConnectionLost);
    }
    if (keyword == "EXISTS" || m_purpose == Purpose::Watch)
        return watchChanges(response);
    if (keyword == "SEARCH" && m_state == State::Search)
        return readSearch(response);
    if (keyword == "FETCH" && m_state == State::Fetch && !response.literals.isEmpty())
        m_header = response.literals.front();
}

void Client::handleGreeting(const Response &response)
{
    qCDebug(lcImap).noquote() << "S: *" << response.text;
    const QByteArray keyword = response.keyword();
    if (keyword == "PREAUTH")
        return examine();
    if (keyword != "OK")
        return fail(QStringLiteral("Accueil refusé : %1").arg(quoted(response.text)),
            Stream::Broken, Failure::ConnectionRefused);
    if (!m_capabilities.isEmpty())
        return afterCapabilities();
    m_state = State::Capability;
    command("CAPABILITY");
}

void Client::handleContinuation(const Response &response)
{
    qCDebug(lcImap).noquote() << "S: +" << response.text;
    if (m_state == State::IdleRequested) {
        m_state = State::Watching;
        m_timer.start(m_idleRenewal);
        Q_EMIT idling();
        return;
    }
    if (m_state != State::Login || m_parts.isEmpty())
        return fail(QStringLiteral("Invitation inattendue du serveur"), Stream::Broken);
    sendParts();
}

void Client::handleTagged(const Response &response)
{
    const bool ok = response.keyword() == "OK";
    switch (m_state) {
    case State::Capability:
        if (!ok)
            return fail(QStringLiteral("Capacités refusées : %1").arg(quoted(response.text)),
                Stream::InStep);
        return afterCapabilities();
    case State::StartTls:
        if (!ok)
            return failTls(Failure::TlsFailed, QStringLiteral("STARTTLS refusé par le serveur"));
        return upgradeConnection();
    case State::Login:
        if (!ok)
            return refuseLogin(response);
        return examine();
    case State::Examine:
        if (!ok)
            return fail(
                QStringLiteral("Boîte de réception inaccessible : %1").arg(quoted(response.text)),
                Stream::InStep);
        return afterExamine();
    case State::Search:
        if (!ok)
            return fail(QStringLiteral("Recherche refusée : %1").arg(quoted(response.text)),
                Stream::InStep);
        if (m_outcome.count == 0)
            return finishSteps();
        return fetchOldest();
    case State::Fetch:
        if (!ok)
            return fail(
                QStringLiteral("En-tête refusé : %1").arg(quoted(response.text)), Stream::InStep);
        m_holder->setHeader(m_header);
        return finishSteps();
    case State::IdleRequested:
    case State::Watching:
    case State::IdleEnding:
        // The server may end an IDLE itself; a refused IDLE ends the watch.
        if (!ok)
            return fail(
                QStringLiteral("IDLE refusé : %1").arg(quoted(response.text)), Stream::InStep);
        return idle();
    case State::LoginLogout:
        closeConnection();
        return finish();
    case State::Logout:
        if (!ok)
            return failClosing(
                QStringLiteral("Fin de session refusée : %1").arg(quoted(response.text)));
        return finish();
    default:
        return fail(QStringLiteral("Réponse inattendue du serveur"), Stream::Broken);
    }
}

// STARTTLS when the server offers it on a plain connection; never a password in clear to a
// server that completed STARTTLS before or that refuses clear logins.
void Client::afterCapabilities()
{
    if (m_encrypted)
        return logIn();
    if (hasCapability("STARTTLS")) {
        m_state = State::StartTls;
        return command("STARTTLS");
    }
    if (m_history.stlsRequired)
        return fail(QStringLiteral("Le serveur ne propose plus STARTTLS"), Stream::InStep,
            Failure::StlsRemoved);
    if (hasCapability("LOGINDISABLED"))
        return fail(QStringLiteral("Le serveur refuse la connexion sans chiffrement"),
            Stream::InStep, Failure::LoginRefused);
    logIn();
}

// Bytes that came after the STARTTLS answer were sent in clear, and TLS would hand them on as
// if they were encrypted: a server that sends them is not to be trusted.
void Client::upgradeConnection()
{
    if (m_parser.pending() > 0 || m_socket->bytesAvailable() > 0)
        return failTls(Failure::TlsFailed, QStringLiteral("données en clair après STARTTLS"));
    m_state = State::Handshake;
    m_timer.start(m_replyTimeout);
    m_socket->startClientEncryption();
}

// AUTHENTICATE PLAIN carries any password as UTF-8 in base64; LOGIN is for servers without it.
void Client::logIn()
{
    if (!canBeSent(m_account.login) || !canBeSent(m_account.password))
        return fail(QStringLiteral("Identifiant ou mot de passe invalide"), Stream::InStep,
            Failure::InvalidCredentials);
    m_state = State::Login;
    const QByteArray login = m_account.login.toUtf8();
    const QByteArray password = m_account.password.toUtf8();
    if (hasCapability("AUTH=PLAIN")) {
        const QByteArray response = (QByteArray(1, '\0') + login + '\0' + password).toBase64();
        if (hasCapability("SASL-IR"))
            return command("AUTHENTICATE PLAIN " + response, "AUTHENTICATE PLAIN ****");
        command("AUTHENTICATE PLAIN", "AUTHENTICATE PLAIN (****)");
        m_parts = { response };
        return;
    }
    const QByteArrayList user = loginString(login);
    const QByteArrayList secret = loginString(password);
    m_loggedCommand = "LOGIN " + user.front() + " ****";
    m_tag = 't' + QByteArray::number(++m_tagNumber);
    m_parts = { m_tag + " LOGIN " + user.front() };
    m_parts += user.mid(1);
    m_parts.back() += ' ' + secret.front();
    m_parts += secret.mid(1);
    m_timer.start(m_replyTimeout);
    sendParts();
}

// The client ends a refused login itself: it sends LOGOUT and closes whatever the answer.
void Client::refuseLogin(const Response &response)
{
    m_outcome.failed = true;
    m_outcome.failure = response.code().toUpper() == "UNAVAILABLE" ? Failure::ConnectionRefused
                                                                   : Failure::PasswordRefused;
    m_outcome.error = QStringLiteral("Connexion refusée : %1").arg(quoted(response.rest()));
    m_state = State::LoginLogout;
    command("LOGOUT");
}

void Client::afterExamine()
{
    if (m_purpose == Purpose::Check)
        return searchUnseen();
    if (!hasCapability("IDLE"))
        return fail(QStringLiteral("Le serveur ne propose pas IDLE"), Stream::InStep);
    idle();
}

void Client::idle()
{
    m_state = State::IdleRequested;
    command("IDLE");
}

// DONE ends the IDLE; its tagged answer starts the next one.
void Client::renewIdle()
{
    qCDebug(lcImap) << "C: DONE";
    m_state = State::IdleEnding;
    m_socket->write("DONE\r\n");
    m_socket->flush();
    m_timer.start(m_replyTimeout);
}

// EXISTS that grows means new mail; EXPUNGE shrinks the mailbox; a FETCH of flags without
// \Seen means a message became unseen. Nothing of these is kept but the message count.
void Client::watchChanges(const Response &response)
{
    const QByteArray keyword = response.keyword();
    const qint64 number = response.number();
    if (keyword == "EXISTS" && number >= 0) {
        const bool grew = m_exists >= 0 && number > m_exists;
        m_exists = number;
        if (grew && m_purpose == Purpose::Watch)
            Q_EMIT mailArrived();
    } else if (keyword == "EXPUNGE" && m_exists > 0) {
        --m_exists;
    } else if (keyword == "FETCH" && m_state == State::Watching) {
        const QByteArray flags = response.rest().toUpper();
        if (flags.contains("FLAGS (") && !flags.contains("\\SEEN"))
            Q_EMIT mailArrived();
    }
}

void Client::examine()
{
    m_state = State::Examine;
    command("EXAMINE INBOX");
}

void Client::searchUnseen()
{
    m_state = State::Search;
    command("UID SEARCH UNSEEN");
}

// "* SEARCH 4 9 12": the count of unseen messages and the lowest UID, the oldest of them.
void Client::readSearch(const Response &response)
{
    for (const QByteArray &word : response.rest().split(' ')) {
        bool ok = false;
        const qint64 uid = word.toLongLong(&ok);
        if (!ok || uid <= 0)
            continue;
        ++m_outcome.count;
        if (m_oldestUnseen < 0 || uid < m_oldestUnseen)
            m_oldestUnseen = uid;
    }
}

void Client::fetchOldest()
{
    m_holder->clear();
    m_state = State::Fetch;
    command("UID FETCH " + QByteArray::number(m_oldestUnseen)
        + " (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])");
}

void Client::streamError(const QString &error, Failure failure)
{
    switch (m_state) {
    case State::Idle:
    case State::Reporting:
        return;
    case State::LoginLogout:
        closeConnection();
        return finish();
    case State::Logout:
        if (m_byeHeard)
            return finish();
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
    streamError(pop3::tlsErrorText(failure, problem), failure);
}

void Client::fail(const QString &error, Stream stream, Failure failure)
{
    qCDebug(lcImap) << "account failed:" << error;
    m_outcome.failed = true;
    m_outcome.error = error;
    m_outcome.failure = failure;
    if (stream == Stream::Broken)
        closeConnection();
    finishSteps();
}

void Client::failClosing(const QString &error)
{
    qCDebug(lcImap) << "closing failed:" << error;
    m_outcome.closingFailed = true;
    m_outcome.closingError = error;
    finish();
}

void Client::finishSteps()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return finish();
    m_state = State::Logout;
    command("LOGOUT");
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

void Client::finish()
{
    m_timer.stop();
    closeConnection();
    m_state = State::Reporting;
    m_holder = nullptr;
    m_account = {};
    m_history = {};
    m_parts.clear();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_state = State::Idle;
            const pop3::Outcome outcome = m_outcome;
            Q_EMIT finished(outcome);
        },
        Qt::QueuedConnection);
}

} // namespace imap
