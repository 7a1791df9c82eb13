#include "pop3/Client.h"

#include "mail/HeaderHolder.h"

#include <QByteArrayList>
#include <QList>
#include <QLoggingCategory>

#include <algorithm>

namespace pop3 {

// Commands and replies, for debugging; passwords are never written.
Q_LOGGING_CATEGORY(lcPop3, "tarvemo.pop3", QtInfoMsg)

using mail::Failure;
using mail::serverWords;

namespace {

bool isPositive(const QByteArray &line)
{
    return line.startsWith("+OK") && (line.size() == 3 || line.at(3) == ' ' || line.at(3) == '\t');
}

// The message count of a STAT reply ("+OK count size"), when it is a decimal number that fits.
std::optional<int> messageCount(QByteArrayView line)
{
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto afterStatus = std::find_if(line.begin(), line.end(), isSpace);
    const auto start = std::find_if_not(afterStatus, line.end(), isSpace);
    const QByteArrayView digits(start, std::find_if(start, line.end(), isSpace));
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const int count = digits.toInt(&ok);
    return ok ? std::optional<int>(count) : std::nullopt;
}

// Each line of a multi-line reply as its first word and the rest, both trimmed, until
// `line` returns false. Read in place: such lists come with every check.
template <typename Line> void forEachLine(QByteArrayView body, Line line)
{
    while (!body.isEmpty()) {
        const qsizetype end = body.indexOf('\n');
        const QByteArrayView text = (end < 0 ? body : body.first(end)).trimmed();
        const qsizetype space = text.indexOf(' ');
        const QByteArrayView first = space < 0 ? text : text.first(space);
        const QByteArrayView rest = space < 0 ? QByteArrayView() : text.sliced(space).trimmed();
        if (!line(first, rest))
            return;
        body = end < 0 ? QByteArrayView() : body.sliced(end + 1);
    }
}

// The capability lines of a CAPA reply name the capability (STLS, RFC 2595; UIDL).
bool offers(QByteArrayView capabilities, QByteArrayView capability)
{
    bool found = false;
    forEachLine(capabilities, [&](QByteArrayView name, QByteArrayView) {
        found = name.compare(capability, Qt::CaseInsensitive) == 0;
        return !found;
    });
    return found;
}

// The SASL mechanisms a CAPA reply lists (RFC 5034), in upper case.
QByteArrayList saslMechanisms(QByteArrayView capabilities)
{
    QByteArrayList names;
    forEachLine(capabilities, [&](QByteArrayView name, QByteArrayView rest) {
        if (name.compare("SASL", Qt::CaseInsensitive) != 0)
            return true;
        names = rest.toByteArray().toUpper().split(' ');
        return false;
    });
    names.removeAll(QByteArray());
    return names;
}

// "+ text": the server's go-ahead or challenge within AUTH (RFC 5034).
bool isContinuation(const QByteArray &line)
{
    return line == "+" || line.startsWith("+ ");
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

Client::Client(QObject *parent)
    : Connection(mail::Protocol::Pop3, lcPop3, parent)
{ }

void Client::check(
    const mail::Account &account, mail::HeaderHolder &holder, const mail::ServerHistory &history)
{
    if (isRunning()) {
        qCWarning(lcPop3) << "check asked for while one runs; ignored";
        return;
    }
    m_holder = &holder;
    m_reader.reset();
    m_state = State::Greeting;
    m_offersUidl = false;
    open(account, history);
}

void Client::received(QByteArrayView bytes)
{
    m_reader.append(bytes);
    processReplies();
}

// What the server said in clear may have been forged: its capabilities are asked again.
void Client::upgraded()
{
    askCapabilities();
}

void Client::sendClosing()
{
    send("QUIT");
}

void Client::conversationEnds()
{
    m_holder = nullptr;
}

void Client::askCapabilities()
{
    m_state = State::Capabilities;
    send("CAPA");
}

void Client::send(QByteArrayView command, QByteArrayView logged)
{
    qCDebug(lcPop3).noquote() << "C:" << (logged.isEmpty() ? command : logged);
    QByteArray line;
    line.reserve(command.size() + 2);
    write(line.append(command).append("\r\n"));
    boundStep(replyTimeout());
}

void Client::processReplies()
{
    while (awaitsReply() && handleUnit()) { }
}

bool Client::readsBody() const
{
    return isTalking()
        && (m_state == State::CapabilityList || m_state == State::Header
            || m_state == State::UniqueIdList);
}

bool Client::handleUnit()
{
    QByteArray unit;
    const bool body = readsBody();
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
    if (isLeaving())
        return closingAnswered(positive, line);
    switch (m_state) {
    case State::Greeting:
        if (!positive)
            return fail(QStringLiteral("Accueil refusé : %1").arg(serverWords(line)),
                Stream::InStep, refusalOf(line).value_or(Failure::BrokenReply));
        return askCapabilities();
    case State::Capabilities:
        // Servers without CAPA answer -ERR; the login goes on either way.
        if (positive) {
            m_state = State::CapabilityList;
            return;
        }
        return handleCapabilities({});
    case State::StartTls:
        return upgradeAnswered(positive, m_reader.pending());
    case State::User:
        if (!positive)
            return refuseLogin(refusalOf(line).value_or(Failure::LoginRefused), line);
        m_state = State::Password;
        outcome().passwordInClear = !isEncrypted();
        return send("PASS " + account().password.toUtf8(), "PASS ****");
    case State::Password:
        if (!positive)
            return refuseLogin(refusalOf(line).value_or(Failure::PasswordRefused), line);
        m_state = State::Status;
        return send("STAT");
    case State::Authenticate:
        if (!isContinuation(line))
            return refuseLogin(refusalOf(line).value_or(Failure::TokenNotOffered), line);
        return sendToken();
    case State::TokenSent:
        return readTokenAnswer(line);
    case State::TokenChallenged:
        if (isPositive(line))
            return fail(QStringLiteral("Réponse inattendue du serveur : %1").arg(serverWords(line)),
                Stream::Broken);
        return refuseLogin(refusalOf(line).value_or(Failure::TokenRefused), line);
    case State::Status:
        return readCount(line);
    case State::UniqueIds:
        // A server may refuse it after all: the count says what is new then.
        if (!positive)
            return askHeader();
        m_state = State::UniqueIdList;
        return;
    case State::Top:
        if (!positive)
            return fail(
                QStringLiteral("En-tête refusé : %1").arg(serverWords(line)), Stream::InStep);
        m_state = State::Header;
        return;
    default:
        return;
    }
}

void Client::handleBody(const QByteArray &body)
{
    if (m_state == State::Header) {
        m_holder->setHeader(body);
        return leave();
    }
    if (m_state == State::UniqueIdList) {
        readUniqueIds(body);
        return askHeader();
    }
    handleCapabilities(body);
}

// STLS when the server offers it on a plain connection, and never a password in clear to a
// server that completed STLS before (a downgrade, or a server that changed under the user).
void Client::handleCapabilities(QByteArrayView list)
{
    m_offersUidl = offers(list, "UIDL");
    m_saslMechanisms = saslMechanisms(list);
    if (isEncrypted())
        return logIn();
    if (offers(list, "STLS")) {
        m_state = State::StartTls;
        return send("STLS");
    }
    if (upgradeWithdrawn() || tokenWithheld())
        return;
    logIn();
}

void Client::logIn()
{
    if (credentialsUnsendable())
        return;
    if (signsInWithToken())
        return askTokenMechanism();
    m_state = State::User;
    send("USER " + account().login.toUtf8());
}

// The token always follows the server's go-ahead: RFC 5034 caps an initial response at 255
// octets, and tokens run to a few thousand.
void Client::askTokenMechanism()
{
    m_tokenMechanism = mail::tokenMechanism(m_saslMechanisms);
    if (!m_tokenMechanism)
        return fail(QStringLiteral("Le serveur ne propose ni XOAUTH2 ni OAUTHBEARER"),
            Stream::InStep, Failure::TokenNotOffered);
    m_state = State::Authenticate;
    send("AUTH " + mail::mechanismName(*m_tokenMechanism));
}

void Client::sendToken()
{
    m_state = State::TokenSent;
    send(mail::tokenResponse(
             *m_tokenMechanism, account().login, account().accessToken, tokenTarget()),
        "****");
}

// A refused token comes back as a challenge holding the reason, which the client must answer
// before the server says -ERR; a refusal without one (Microsoft's) means the same.
void Client::readTokenAnswer(const QByteArray &line)
{
    if (isPositive(line)) {
        m_state = State::Status;
        return send("STAT");
    }
    if (isContinuation(line)) {
        m_state = State::TokenChallenged;
        return send(mail::tokenErrorAnswer(*m_tokenMechanism), "(fin de l'échange refusé)");
    }
    refuseLogin(refusalOf(line).value_or(Failure::TokenRefused), line);
}

void Client::readCount(const QByteArray &line)
{
    if (!isPositive(line))
        return fail(QStringLiteral("Nombre de messages refusé : %1").arg(serverWords(line)),
            Stream::InStep, refusalOf(line).value_or(Failure::BrokenReply));
    const std::optional<int> count = messageCount(line);
    if (!count)
        return fail(QStringLiteral("Nombre de messages illisible : %1").arg(serverWords(line)),
            Stream::InStep);
    outcome().count = *count;
    if (account().listMessages && *count == 0)
        outcome().messageIdsRead = true;
    if (*count == 0)
        return leave();
    if (account().listMessages && m_offersUidl && *count <= MaxListedMessages) {
        m_state = State::UniqueIds;
        return send("UIDL");
    }
    askHeader();
}

// "1 whqtswO00WBw418f9t5JxYwZ" per message (RFC 1939); a line of another shape names nothing.
void Client::readUniqueIds(QByteArrayView list)
{
    QByteArrayList ids;
    forEachLine(list, [&ids](QByteArrayView, QByteArrayView uniqueId) {
        if (!uniqueId.isEmpty())
            ids << uniqueId.toByteArray();
        return true;
    });
    outcome().messageIds = ids;
    outcome().messageIdsRead = true;
}

void Client::askHeader()
{
    m_holder->clear();
    m_state = State::Top;
    send("TOP 1 0");
}

} // namespace pop3
