#include "imap/Client.h"

#include "mail/HeaderHolder.h"

#include <QLoggingCategory>

#include <algorithm>
#include <optional>
#include <utility>

namespace imap {

// Commands and responses, for debugging; passwords are never written.
Q_LOGGING_CATEGORY(lcImap, "tarvemo.imap", QtInfoMsg)

using mail::Failure;
using mail::serverWords;

namespace {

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

// The first word of a response code, upper-cased ("ALERT", "CAPABILITY").
QByteArray codeName(const Response &response)
{
    const QByteArray code = response.code();
    const qsizetype space = code.indexOf(' ');
    return (space < 0 ? code : code.first(space)).toUpper();
}

// The codes (RFC 5530) that say why a command was refused, when the reason is not the
// command itself.
std::optional<Failure> codeFailure(const QByteArray &name)
{
    if (name == "UNAVAILABLE")
        return Failure::ServerTemporary;
    if (name == "INUSE")
        return Failure::MailboxInUse;
    if (name == "EXPIRED")
        return Failure::PasswordExpired;
    if (name == "PRIVACYREQUIRED")
        return Failure::PrivacyRequired;
    if (name == "CONTACTADMIN")
        return Failure::ContactAdmin;
    return std::nullopt;
}

// Only a refusal without a code, or one that says so, blames the password.
Failure loginFailure(const Response &response)
{
    if (response.keyword() == "BAD")
        return Failure::LoginRejected;
    const QByteArray name = codeName(response);
    if (name.isEmpty() || name == "AUTHENTICATIONFAILED")
        return Failure::PasswordRefused;
    return codeFailure(name).value_or(Failure::AccessDenied);
}

// What the server may have the user read: enough for a sentence, not for a page.
constexpr qsizetype LongestAlert = 200;

} // namespace

Client::Client(QObject *parent)
    : Connection(mail::Protocol::Imap, lcImap, parent)
{ }

bool Client::hasCapability(const QByteArray &name) const
{
    return m_capabilities.contains(name);
}

void Client::check(
    const mail::Account &account, mail::HeaderHolder &holder, const mail::ServerHistory &history)
{
    if (isRunning()) {
        qCWarning(lcImap) << "check asked for while one runs; ignored";
        return;
    }
    m_purpose = Purpose::Check;
    m_holder = &holder;
    start(account, history);
}

void Client::watch(const mail::Account &account, const mail::ServerHistory &history)
{
    if (isRunning()) {
        qCWarning(lcImap) << "watch asked for while a conversation runs; ignored";
        return;
    }
    m_purpose = Purpose::Watch;
    m_holder = nullptr;
    start(account, history);
}

void Client::checkWhileWatching(mail::HeaderHolder &holder)
{
    if (m_purpose != Purpose::Watch || !isRunning() || isLeaving())
        return;
    m_holder = &holder;
    m_checkWanted = true;
    // DONE ends the IDLE; its answer starts the check (idle()).
    if (isWatching())
        renewIdle();
}

void Client::start(const mail::Account &account, const mail::ServerHistory &history)
{
    m_parser.reset();
    m_capabilities.clear();
    m_parts.clear();
    m_oldestUnseen = -1;
    m_exists = -1;
    m_header.clear();
    m_quickIdleEnds = 0;
    m_tagNumber = 0; // tags are counted per connection
    m_checkWanted = false;
    m_unseenKnown = -1;
    m_state = State::Greeting;
    open(account, history);
}

// Sends a command under a new tag; a command with literals goes out up to its first literal
// and the rest follows each go-ahead of the server (sendParts()).
void Client::command(const QByteArray &text, const QByteArray &logged)
{
    m_tag = 't' + QByteArray::number(++m_tagNumber);
    m_loggedCommand = logged.isEmpty() ? text : logged;
    m_parts = { m_tag + ' ' + text };
    boundStep(replyTimeout());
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
    write(line + "\r\n");
}

void Client::received(QByteArrayView bytes)
{
    m_parser.append(bytes);
    processResponses();
}

// What the server said in clear may have been forged: its capabilities are asked again.
void Client::upgraded()
{
    m_capabilities.clear();
    askCapabilities();
}

void Client::sendClosing()
{
    command("LOGOUT");
}

void Client::stepTimedOut()
{
    if (isWatching())
        return renewIdle();
    if (in(State::IdlePaused))
        return idle();
    Connection::stepTimedOut();
}

void Client::conversationEnds()
{
    m_holder = nullptr;
    m_parts.clear();
}

void Client::askCapabilities()
{
    m_state = State::Capability;
    command("CAPABILITY");
}

void Client::processResponses()
{
    while (awaitsReply()) {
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
    if (response.kind != Response::Kind::Continuation)
        readStatusCode(response);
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

// Capabilities come in the code of the greeting and of the login's answer too (some servers
// list IDLE there only); an alert, in any status response, is for the user.
void Client::readStatusCode(const Response &response)
{
    const QByteArray name = codeName(response);
    if (name == "CAPABILITY")
        m_capabilities = capabilityList(response.code().sliced(name.size()));
    else if (name == "ALERT")
        keepAlert(response);
    else if (name == "UIDVALIDITY")
        outcome().uidValidity = response.code().sliced(name.size()).trimmed();
}

// The alerts of the conversation, one after the other, as plain text on one line.
void Client::keepAlert(const Response &response)
{
    QString &alert = outcome().alert;
    if (alert.size() >= LongestAlert)
        return;
    const QString words = serverWords(response.humanText()).simplified();
    alert = (alert.isEmpty() ? words : alert + u' ' + words).left(LongestAlert);
}

void Client::handleUntagged(const Response &response)
{
    const QByteArray keyword = response.keyword();
    if (keyword == "CAPABILITY")
        m_capabilities = capabilityList(response.rest());
    if (in(State::Greeting))
        return handleGreeting(response);
    if (keyword == "BYE") {
        goodbyeHeard();
        if (isLeaving())
            return;
        return fail(QStringLiteral("Connexion fermée par le serveur : %1")
                        .arg(serverWords(response.humanText())),
            Stream::Broken, goodbyeFailure(response));
    }
    if (keyword == "SEARCH" && in(State::Search))
        return readSearch(response);
    if (keyword == "FETCH" && in(State::Fetch) && !response.literals.isEmpty()) {
        m_header = response.literals.front();
        return;
    }
    if (keyword == "EXISTS" || m_purpose == Purpose::Watch)
        watchChanges(response);
}

// Exchange ends a session whose token expired, IDLE included, with "* BYE ...
// AccessTokenExpired": a fresh token lets the account in again at once.
Failure Client::goodbyeFailure(const Response &response) const
{
    const bool tokenExpired
        = signsInWithToken() && response.humanText().contains(QByteArrayView("AccessTokenExpired"));
    return tokenExpired ? Failure::TokenExpired : Failure::ConnectionLost;
}

void Client::handleGreeting(const Response &response)
{
    qCDebug(lcImap).noquote() << "S: *" << response.text;
    const QByteArray keyword = response.keyword();
    // Logged in before any STARTTLS: from a server known for it, a downgrade.
    if (keyword == "PREAUTH") {
        if (!isEncrypted() && upgradeWithdrawn())
            return;
        return examine();
    }
    if (keyword != "OK")
        return fail(QStringLiteral("Accueil refusé : %1").arg(serverWords(response.text)),
            Stream::Broken, Failure::ConnectionRefused);
    if (!m_capabilities.isEmpty())
        return afterCapabilities();
    askCapabilities();
}

void Client::handleContinuation(const Response &response)
{
    qCDebug(lcImap).noquote() << "S: +" << response.text;
    if (in(State::IdleRequested)) {
        m_state = State::Watching;
        boundStep(m_idleRenewal);
        Q_EMIT idling();
        return;
    }
    if (in(State::Login) && !m_parts.isEmpty())
        return sendParts();
    if (in(State::Login) && m_tokenMechanism && !m_tokenChallenged)
        return answerTokenChallenge();
    fail(QStringLiteral("Invitation inattendue du serveur"), Stream::Broken);
}

void Client::handleTagged(const Response &response)
{
    const bool ok = response.keyword() == "OK";
    if (isLeaving())
        return closingAnswered(ok, response.text);
    switch (m_state) {
    case State::Capability:
        if (!ok)
            return fail(QStringLiteral("Capacités refusées : %1").arg(serverWords(response.text)),
                Stream::InStep);
        return afterCapabilities();
    case State::StartTls:
        return upgradeAnswered(ok, m_parser.pending());
    case State::Login:
        if (!ok)
            return refuseLogin(response);
        return examine();
    case State::Examine:
        if (!ok)
            return fail(QStringLiteral("Boîte de réception inaccessible : %1")
                            .arg(serverWords(response.text)),
                Stream::InStep, codeFailure(codeName(response)).value_or(Failure::BrokenReply));
        return afterExamine();
    case State::Search:
        if (!ok)
            return fail(QStringLiteral("Recherche refusée : %1").arg(serverWords(response.text)),
                Stream::InStep);
        outcome().messageIdsRead = account().listMessages;
        if (outcome().count == 0)
            return checkDone();
        return fetchOldest();
    case State::Fetch:
        if (!ok)
            return fail(QStringLiteral("En-tête refusé : %1").arg(serverWords(response.text)),
                Stream::InStep);
        m_holder->setHeader(m_header);
        return checkDone();
    case State::IdleRequested:
    case State::Watching:
    case State::IdleEnding:
        // The server may end an IDLE itself; a refused IDLE ends the watch.
        if (!ok)
            return fail(
                QStringLiteral("IDLE refusé : %1").arg(serverWords(response.text)), Stream::InStep);
        return idleEnded();
    default:
        return fail(QStringLiteral("Réponse inattendue du serveur"), Stream::Broken);
    }
}

// STARTTLS when the server offers it on a plain connection; never a password in clear to a
// server that completed STARTTLS before or that refuses clear logins.
void Client::afterCapabilities()
{
    if (isEncrypted())
        return logIn();
    if (hasCapability("STARTTLS")) {
        m_state = State::StartTls;
        return command("STARTTLS");
    }
    if (upgradeWithdrawn() || tokenWithheld())
        return;
    if (hasCapability("LOGINDISABLED"))
        return fail(QStringLiteral("Le serveur refuse la connexion sans chiffrement"),
            Stream::InStep, Failure::EncryptionRequired);
    logIn();
}

// AUTHENTICATE PLAIN carries any password as UTF-8 in base64; LOGIN is for servers without it.
// An access token goes with the token mechanism the server offers.
void Client::logIn()
{
    if (credentialsUnsendable())
        return;
    m_state = State::Login;
    m_tokenMechanism.reset();
    m_tokenChallenged = false;
    if (signsInWithToken())
        return logInWithToken();
    outcome().passwordInClear = !isEncrypted();
    const QByteArray login = account().login.toUtf8();
    const QByteArray password = account().password.toUtf8();
    if (hasCapability("AUTH=PLAIN"))
        return authenticate("PLAIN", (QByteArray(1, '\0') + login + '\0' + password).toBase64());
    const QByteArrayList user = loginString(login);
    const QByteArrayList secret = loginString(password);
    m_loggedCommand = "LOGIN " + user.front() + " ****";
    m_tag = 't' + QByteArray::number(++m_tagNumber);
    m_parts = { m_tag + " LOGIN " + user.front() };
    m_parts += user.mid(1);
    m_parts.back() += ' ' + secret.front();
    m_parts += secret.mid(1);
    boundStep(replyTimeout());
    sendParts();
}

void Client::logInWithToken()
{
    QByteArrayList offered;
    for (const QByteArray &capability : std::as_const(m_capabilities))
        if (capability.startsWith("AUTH="))
            offered.append(capability.sliced(5));
    m_tokenMechanism = mail::tokenMechanism(offered);
    if (!m_tokenMechanism)
        return fail(QStringLiteral("Le serveur ne propose ni XOAUTH2 ni OAUTHBEARER"),
            Stream::InStep, Failure::TokenNotOffered);
    authenticate(mail::mechanismName(*m_tokenMechanism),
        mail::tokenResponse(
            *m_tokenMechanism, account().login, account().accessToken, tokenTarget()));
}

// The initial response goes with the command when the server has SASL-IR (RFC 4959), else after
// the server's go-ahead; neither is ever logged.
void Client::authenticate(const QByteArray &mechanism, const QByteArray &response)
{
    const QByteArray name = "AUTHENTICATE " + mechanism;
    if (hasCapability("SASL-IR"))
        return command(name + ' ' + response, name + " ****");
    command(name, name + " (****)");
    m_parts = { response };
}

// A refused token comes back as a challenge holding the reason; the exchange must be ended by
// the client before the server says NO, or the check would wait for its time-out.
void Client::answerTokenChallenge()
{
    m_tokenChallenged = true;
    const QByteArray answer = mail::tokenErrorAnswer(*m_tokenMechanism);
    qCDebug(lcImap).noquote() << "C:" << answer;
    write(answer + "\r\n");
    boundStep(replyTimeout());
}

// The client ends a refused login itself: it sends LOGOUT and closes whatever the answer.
void Client::refuseLogin(const Response &response)
{
    const Failure failure = loginFailure(response);
    const bool tokenRefused = signsInWithToken() && failure == Failure::PasswordRefused;
    Connection::refuseLogin(tokenRefused ? Failure::TokenRefused : failure, response.rest());
}

void Client::afterExamine()
{
    if (m_purpose == Purpose::Check)
        return searchUnseen();
    if (!hasCapability("IDLE"))
        return fail(QStringLiteral("Le serveur ne propose pas IDLE"), Stream::InStep);
    idle();
}

// A check asked for during the watch runs where the next IDLE would have started.
void Client::idle()
{
    if (std::exchange(m_checkWanted, false)) {
        outcome().count = 0;
        outcome().messageIds.clear();
        m_oldestUnseen = -1;
        m_header.clear();
        return searchUnseen();
    }
    m_state = State::IdleRequested;
    m_idleSent = std::chrono::steady_clock::now();
    command("IDLE");
}

// An IDLE that the server ended at once, again and again, would otherwise be sent again as
// fast as the server answers; one that lasted, or that the client renewed, is the normal case.
void Client::idleEnded()
{
    const bool quick = m_state != State::IdleEnding
        && std::chrono::steady_clock::now() - m_idleSent < m_quickIdleEnd;
    m_quickIdleEnds = quick ? m_quickIdleEnds + 1 : 0;
    if (m_quickIdleEnds == 0)
        return idle();
    if (m_quickIdleEnds >= MaxQuickIdleEnds)
        return fail(QStringLiteral("Le serveur met fin à chaque IDLE aussitôt"), Stream::InStep,
            Failure::IdleCutShort);
    m_state = State::IdlePaused;
    boundStep(m_idlePause * (1 << (m_quickIdleEnds - 1)));
}

// DONE ends the IDLE; its tagged answer starts the next one.
void Client::renewIdle()
{
    qCDebug(lcImap) << "C: DONE";
    m_state = State::IdleEnding;
    write("DONE\r\n");
    boundStep(replyTimeout());
}

// EXISTS that grows means new mail; EXPUNGE shrinks the mailbox. Nothing of these is kept but
// the message count.
void Client::watchChanges(const Response &response)
{
    const QByteArray keyword = response.keyword();
    const qint64 number = response.number();
    const bool changesUnseen = m_purpose == Purpose::Watch && mayChangeUnseen(keyword, response);
    if (keyword == "EXISTS" && number >= 0)
        m_exists = number;
    else if (keyword == "EXPUNGE" && m_exists > 0)
        --m_exists;
    if (changesUnseen)
        Q_EMIT inboxChanged();
}

// A FETCH of flags does not say what the flags were before, nor an EXPUNGE which message went:
// a message that lost \Seen became unseen, and one that has it, or went, was maybe read or
// deleted elsewhere, which matters only while some mail is unseen or the count is unknown.
bool Client::mayChangeUnseen(const QByteArray &keyword, const Response &response) const
{
    if (keyword == "EXISTS")
        return m_exists >= 0 && response.number() > m_exists;
    const bool someUnseen = m_unseenKnown != 0;
    if (keyword == "EXPUNGE")
        return someUnseen;
    if (keyword != "FETCH")
        return false;
    const QByteArray flags = response.rest().toUpper();
    if (!flags.contains("FLAGS ("))
        return false;
    return !flags.contains("\\SEEN") || someUnseen;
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

// "* SEARCH 4 9 12": the count of unseen messages and the lowest UID, the oldest of them, and
// for an account that lists its messages, the UIDs; the parser gives each UID once and in order.
void Client::readSearch(const Response &response)
{
    if (response.numbers.isEmpty())
        return;
    outcome().count += static_cast<int>(response.numbers.size());
    if (account().listMessages) {
        for (const qint64 uid : response.numbers)
            outcome().messageIds << QByteArray::number(uid);
    }
    const qint64 lowest = response.numbers.front();
    if (m_oldestUnseen < 0 || lowest < m_oldestUnseen)
        m_oldestUnseen = lowest;
}

// A check ends with LOGOUT; one during a watch hands its result over and goes back to IDLE.
void Client::checkDone()
{
    if (m_purpose == Purpose::Check)
        return leave();
    const mail::Outcome result = outcome();
    m_unseenKnown = result.count;
    idle();
    Q_EMIT checked(result);
}

void Client::fetchOldest()
{
    m_holder->clear();
    m_state = State::Fetch;
    command("UID FETCH " + QByteArray::number(m_oldestUnseen)
        + " (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])");
}

} // namespace imap
