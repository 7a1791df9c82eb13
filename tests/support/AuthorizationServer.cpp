/*
 * Serves HTTP/1.1 on a loopback port chosen by the system, one request per connection. Each socket
 * waits in arrived() until a whole request is there. route() then sends GET /authorize to
 * signInPage(), which files a code with its PKCE challenge and redirect address in m_codes, and
 * sends POST /token, after the client check, to exchangeCode() or renew(). Both end in
 * giveTokens() or refuse(); the public script fields steer these branches, and the counters and
 * lists record what happened. Every answer closes the connection, and a disconnected socket
 * deletes itself.
 */
#include "support/AuthorizationServer.h"

#include "support/AccessTokens.h"
#include "support/Dovecot.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The caller's header lines must each end in CRLF; Content-Length and Connection: close follow
// them, and the socket is then closed, so one connection carries one exchange.
void answer(QTcpSocket &socket, const QByteArray &status, const QByteArray &headers,
    const QByteArray &body = {})
{
    socket.write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket.disconnectFromHost();
}

void answerJson(QTcpSocket &socket, const QByteArray &status, const QJsonObject &json)
{
    answer(socket, status, "Content-Type: application/json\r\n",
        QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// A form as browsers and clients encode it, "+" for a space included.
QUrlQuery readForm(QByteArray body)
{
    // QUrlQuery keeps '+' literal, so it becomes %20 before decoding; a client that means a plus
    // sends %2B, which stays a plus, as the refresh tokens' '+' needs.
    body.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(body));
}

QString field(const QUrlQuery &query, const char *name)
{
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

} // namespace

AuthorizationServer::AuthorizationServer(Options options)
    : m_options(std::move(options))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Sockets still open are parented to the server and go with it; those that disconnect
            // are freed by deleteLater.
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { arrived(*socket); });
        }
    });
}

QUrl AuthorizationServer::authorizeUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/authorize").arg(m_server.serverPort()));
}

QUrl AuthorizationServer::tokenUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(m_server.serverPort()));
}

// Waits for the whole request: its header, then as much body as it announced.
void AuthorizationServer::arrived(QTcpSocket &socket)
{
    // peek() leaves the bytes in the socket, so a partial request stays there and is read again in
    // full on the next readyRead.
    const QByteArray received = socket.peek(socket.bytesAvailable());
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QByteArray header = received.left(headerEnd);
    qsizetype length = 0;
    for (const QByteArray &line : header.split('\n')) {
        // Lines split on '\n' keep their '\r'. mid(15) skips 'content-length:' and trimmed() drops
        // the rest, so 'Content-Length: 42\r' gives 42; without the header the body length is 0.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (received.size() < headerEnd + 4 + length)
        return;
    socket.readAll();
    const QList<QByteArray> requestLine = header.left(header.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3)
        return answer(socket, "400 Bad Request", {});
    route(socket, requestLine[0], QUrl::fromEncoded(requestLine[1]),
        received.mid(headerEnd + 4, length));
}

void AuthorizationServer::route(
    QTcpSocket &socket, const QByteArray &method, const QUrl &target, const QByteArray &body)
{
    if (method == "GET" && target.path() == QLatin1String("/authorize"))
        return signInPage(socket, QUrlQuery(target));
    if (method != "POST" || target.path() != QLatin1String("/token"))
        return answer(socket, "404 Not Found", {});
    const QUrlQuery form = readForm(body);
    // Both grants need this client id, and a mismatch answers 401 before the grant type is looked
    // at.
    if (field(form, "client_id") != m_options.clientId)
        return answerJson(socket, "401 Unauthorized", { { u"error"_qs, u"invalid_client"_qs } });
    const QString grant = field(form, "grant_type");
    if (grant == QLatin1String("authorization_code"))
        return exchangeCode(socket, form);
    if (grant == QLatin1String("refresh_token"))
        return renew(socket, form);
    answerJson(socket, "400 Bad Request", { { u"error"_qs, u"unsupported_grant_type"_qs } });
}

// The user signs in at once, or refuses; either way the browser goes back to the program.
void AuthorizationServer::signInPage(QTcpSocket &socket, const QUrlQuery &query)
{
    const QString redirectUri = field(query, "redirect_uri");
    // Refuses with 400 unless the request names this client, a code response, an S256 challenge, a
    // non-empty state and a loopback redirect address.
    const bool wellAsked = field(query, "client_id") == m_options.clientId
        && field(query, "response_type") == QLatin1String("code")
        && field(query, "code_challenge_method") == QLatin1String("S256")
        && !field(query, "code_challenge").isEmpty() && !field(query, "state").isEmpty()
        && redirectUri.startsWith(QLatin1String("http://127.0.0.1:"));
    if (!wellAsked)
        return answer(socket, "400 Bad Request", {});
    QUrlQuery back;
    // A refusal and a code both go back with the state echoed, so the program can match the
    // redirect to its request.
    if (denies) {
        back.addQueryItem(u"error"_qs, u"access_denied"_qs);
    } else {
        const QString code = u"code-%1"_qs.arg(++codesGiven);
        m_codes.insert(code, { field(query, "code_challenge"), redirectUri });
        back.addQueryItem(u"code"_qs, code);
    }
    back.addQueryItem(u"state"_qs, field(query, "state"));
    QUrl location(redirectUri);
    location.setQuery(back);
    answer(socket, "302 Found", "Location: " + location.toEncoded() + "\r\n");
}

// A code serves once, for the redirect address it was given to, and only with the verifier
// whose hash was the challenge.
void AuthorizationServer::exchangeCode(QTcpSocket &socket, const QUrlQuery &form)
{
    const auto found = m_codes.constFind(field(form, "code"));
    if (found == m_codes.cend())
        return refuse(socket, u"unknown code"_qs);
    const Code code = *found;
    // The code is spent before it is checked, so a wrong redirect or verifier also uses it up and
    // a retry gets 'unknown code'. It is copied first because erasing invalidates the iterator.
    m_codes.erase(found);
    if (field(form, "redirect_uri") != code.redirectUri)
        return refuse(socket, u"redirect_uri differs"_qs);
    const QByteArray verifier = field(form, "code_verifier").toLatin1();
    // S256: the SHA-256 of the verifier, base64url-encoded without padding, must equal the stored
    // challenge exactly.
    if (base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256))
        != code.challenge.toLatin1())
        return refuse(socket, u"verifier does not match the challenge"_qs);
    ++codesExchanged;
    giveTokens(socket, true, true);
}

void AuthorizationServer::renew(QTcpSocket &socket, const QUrlQuery &form)
{
    if (refusesRenewals)
        return refuse(socket, u"renewals refused"_qs);
    const QString given = field(form, "refresh_token");
    // With rotation only the newest token given is accepted, so after [t1, t2] only t2 works;
    // without rotation any token ever given is accepted. An empty list accepts nothing.
    const bool valid = rotates ? !refreshTokens.isEmpty() && given == refreshTokens.constLast()
                               : refreshTokens.contains(given);
    if (!valid)
        return refuse(socket, u"unknown or replaced refresh token"_qs);
    ++renewals;
    // A rotating renewal hands out a new refresh token; otherwise the reply carries none and the
    // client keeps its old one. Renewals never include an ID token.
    giveTokens(socket, rotates, false);
}

void AuthorizationServer::refuse(QTcpSocket &socket, const QString &why)
{
    refusals << why;
    answerJson(socket, "400 Bad Request",
        { { u"error"_qs, u"invalid_grant"_qs }, { u"error_description"_qs, why } });
}

void AuthorizationServer::giveTokens(QTcpSocket &socket, bool withRefreshToken, bool withIdToken)
{
    // The access token's exp and the reply's expires_in both follow the scripted lifetime, counted
    // from now in UTC.
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(lifetime.count());
    QJsonObject json { { u"token_type"_qs, u"Bearer"_qs },
        { u"access_token"_qs,
            signedToken({ m_options.user, Dovecot::TokenIssuer, expires }, m_options.signingKey) },
        { u"expires_in"_qs, static_cast<qint64>(lifetime.count()) } };
    if (withRefreshToken)
        json.insert(u"refresh_token"_qs, newRefreshToken());
    if (withIdToken) {
        // Only its claims are read: a header, the claims and any signature.
        const QByteArray claims = QJsonDocument(
            QJsonObject { { u"sub"_qs, u"0123"_qs }, { u"email"_qs, m_options.user } })
                                      .toJson(QJsonDocument::Compact);
        // Three base64url parts joined by dots, the shape of a JWT, whose claims give the
        // signed-in user as email.
        json.insert(u"id_token"_qs,
            QString::fromLatin1(base64Url(R"({"alg":"RS256"})") + '.' + base64Url(claims) + '.'
                + base64Url("signature")));
    }
    answerJson(socket, "200 OK", json);
}

// With characters a form must encode, so that the program's encoding is put to the test.
QString AuthorizationServer::newRefreshToken()
{
    // Numbered from one by the count already given, so the third token ends in '=3&x'.
    refreshTokens << u"M.R3+/renew=%1&x"_qs.arg(refreshTokens.size() + 1);
    return refreshTokens.constLast();
}
