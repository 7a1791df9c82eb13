/*
 * Signs a user in to a mail provider in the system browser with the OAuth 2 authorization code
 * flow and PKCE, and renews access tokens with the refresh token it obtains. signIn first checks
 * that the provider has a client id and TLS endpoints. It then creates a SignInAttempt, which
 * listens on a loopback port the system chooses and opens the provider's page with that port as
 * the redirect address. The attempt waits for the browser's answer within a time limit and
 * exchanges the code at the token endpoint. renew posts a refresh grant directly, and both report
 * failures as French sentences through callbacks on the event loop that are dropped if their
 * context is destroyed first.
 */
#include "platform/accounts/OAuthSignIn.h"

#include "platform/programs/Shell.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <array>
#include <functional>
#include <utility>

namespace {

using Fields = OAuthSignIn::Fields;

// Given when the provider has no client or its client id is empty.
const QString noClientId
    = QStringLiteral("cette version du programme n'a pas d'identifiant pour cette connexion : "
                     "choisissez un compte en ligne du bureau ou une commande");
const QString unsafeServer = QStringLiteral(
    "l'adresse du serveur d'autorisation n'est pas sûre : elle doit commencer par https://");
// Used by renew only for the invalid_grant error code.
const QString refusedRenewal
    = QStringLiteral("autorisation expirée ou refusée : reconnectez le compte");

// A browser request bigger than this is no answer of a sign-in page.
constexpr qsizetype LongestRequest = 16 * 1024;
// Far more than any token answer.
constexpr qsizetype LongestAnswer = 256 * 1024;

QByteArray base64Url(const QByteArray &bytes)
{
    // The URL-safe alphabet without padding, because the verifier, the challenge and the state all
    // travel inside URLs.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Unguessable text from the system's source: 32 bytes, 43 characters once encoded, as PKCE's
// verifier asks.
QByteArray randomText()
{
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // The words are random, so reading them as raw bytes gives equally random bytes in either byte
    // order.
    return base64Url(QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)));
}

QByteArray challengeOf(const QByteArray &verifier)
{
    // The S256 challenge is the SHA-256 of the verifier's encoded text, encoded the same way. The
    // page sends the challenge, and the exchange later proves it with the verifier.
    return base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
}

// Only TLS protects the codes and tokens, except on this machine's own loopback.
bool isSafeEndpoint(const QUrl &url)
{
    // An empty host fails, which also rules out relative URLs and file URLs.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

// Form encoding by hand: QUrlQuery leaves "+" as it is, which the server reads as a space.
QByteArray formBody(const Fields &fields)
{
    QByteArrayList pairs;
    // toPercentEncoding leaves only letters, digits and "-._~" as they are, so "+" becomes %2B, a
    // space %20 and "&" %26. For example, "a+b" gives "a%2Bb".
    for (const auto &[name, value] : fields)
        pairs << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return pairs.join('&');
}

// An error code of the server, in words that cannot pass for anything else.
QString errorCodeWords(const QString &code)
{
    QString words;
    // Keeps at most 60 characters and only letters, digits, "_", "-" and ".": "invalid grant<br>"
    // gives "invalidgrantbr". An empty code gives an empty string.
    for (const QChar c : code.left(60)) {
        if (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.')
            words += c;
    }
    return words;
}

// What the token endpoint answered: the fields of a good answer, the error code of a refusal,
// or why there was no answer to read.
struct TokenAnswer
{
    // At most one of the three is filled. A code that errorCodeWords empties leaves all three
    // empty.
    QJsonObject fields;
    QString error;
    QString failure;
};

TokenAnswer readTokenAnswer(QNetworkReply &reply)
{
    // Reads at most 256 KiB. A longer body is cut off, its JSON does not parse, and the object
    // comes out empty, which ends as the no-token failure.
    const QByteArray body = reply.read(LongestAnswer);
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    // Checked before the network error, so a refusal sent with an HTTP error status still yields
    // its code rather than the no-answer sentence.
    const QString error = json.value(QLatin1String("error")).toString();
    if (!error.isEmpty())
        return { {}, errorCodeWords(error), {} };
    if (reply.error() != QNetworkReply::NoError)
        return { {}, {}, QStringLiteral("le serveur d'autorisation ne répond pas") };
    // A successful transfer whose answer has no access_token still counts as a failure.
    if (json.value(QLatin1String("access_token")).toString().isEmpty())
        return { {}, {},
            QStringLiteral("le serveur d'autorisation n'a donné aucun jeton d'accès") };
    return { json, {}, {} };
}

// Posts a form to the token endpoint; answered from the event loop unless context is gone.
void postForm(QNetworkAccessManager &network, const QUrl &url, const Fields &fields,
    QObject *context, std::function<void(const TokenAnswer &answer)> answered)
{
    QNetworkRequest request(url);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A token endpoint that sends the form elsewhere is not followed.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer timeout fires when no data moves for this long, and it aborts the reply with
    // an error that readTokenAnswer reports as no answer.
    request.setTransferTimeout(static_cast<int>(OAuthSignIn::ExchangeLimit.count()));
    QNetworkReply *reply = network.post(request, formBody(fields));
    // Gone with its asker, which aborts it.
    reply->setParent(context);
    // The slot is also bound to context, so if context is destroyed first, answered never runs.
    QObject::connect(
        reply, &QNetworkReply::finished, context, [reply, answered = std::move(answered)] {
            // deleteLater, because finished is still being emitted. The body is read first, within
            // this call.
            reply->deleteLater();
            answered(readTokenAnswer(*reply));
        });
}

// The claims of an ID token, read only for the address to show and log in as: the token came
// straight from the provider over TLS and its signature is not checked.
QString addressOf(const QString &idToken)
{
    // A JWT has three parts separated by dots, and only the middle one, the claims, is decoded.
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        return {};
    const auto payload = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The decoding result is false on malformed base64, and then there is no address.
    if (!payload)
        return {};
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    // email is tried before preferred_username, and a value counts only if it contains "@", so a
    // bare user name is passed over.
    for (const char *claim : { "email", "preferred_username" }) {
        const QString address = claims.value(QLatin1String(claim)).toString().trimmed();
        if (address.contains(u'@'))
            return address;
    }
    return {};
}

QString tokenFailure(const TokenAnswer &answer, const QString &refusal)
{
    if (!answer.failure.isEmpty())
        return answer.failure;
    // refusal must hold one %1 for the cleaned-up code: error "invalid_request" with "...refusé
    // (%1)" gives "...refusé (invalid_request)".
    return refusal.arg(answer.error);
}

// The browser's request to the listener: its path and query, once its header has arrived.
struct BrowserRequest
{
    // tooLong matters only while complete is false. A complete request that is not a well-formed
    // GET has an empty target.
    bool complete = false;
    bool tooLong = false;
    QUrl target;
};

BrowserRequest readRequest(const QByteArray &received)
{
    // The header ends at the first blank line. Until that line arrives the request is incomplete,
    // and it is too long once more than 16 KiB have come without it.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return { false, received.size() > LongestRequest, {} };
    // Only the request line is parsed. Unless it has exactly three words and the method GET, the
    // target stays empty, its path is not "/", and readBrowser answers 404.
    const QList<QByteArray> words = received.left(received.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET")
        return { true, false, {} };
    return { true, false, QUrl::fromEncoded(words[1]) };
}

void answerBrowser(QTcpSocket &socket, const QByteArray &status, const QString &sentence)
{
    // Content-Length counts the UTF-8 bytes including the newline. The page is plain text, so a
    // failure sentence inside it is never read as HTML.
    const QByteArray body = sentence.toUtf8() + '\n';
    socket.write("HTTP/1.1 " + status
        + "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
          "Connection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Qt closes the connection only after the pending data has been written.
    socket.disconnectFromHost();
}

// One sign-in: the listener that waits for the browser, then the exchange of the code. It lives
// as long as its asker (its parent) and no longer than the sign-in.
class SignInAttempt : public QObject
{
public:
    // A new verifier and state are drawn for each attempt. The state ties the browser's answer to
    // this attempt alone.
    SignInAttempt(QNetworkAccessManager &network, Shell &browser, OAuthSignIn::Client client,
        std::chrono::milliseconds limit, QObject *context, ProviderSignIn::SignInDone done)
        : QObject(context)
        , m_network(network)
        , m_browser(browser)
        , m_client(std::move(client))
        , m_done(std::move(done))
        , m_verifier(randomText())
        , m_state(randomText())
    {
        // The timer bounds only the wait for the browser. It starts once the page is open and
        // stops when an answer arrives, before the exchange.
        m_limit.setSingleShot(true);
        m_limit.setInterval(limit);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            finish({ {}, {},
                QStringLiteral("la connexion dans le navigateur n'a pas abouti à temps") });
        });
        connect(&m_listener, &QTcpServer::newConnection, this, &SignInAttempt::browserCame);
    }

    void start()
    {
        if (!m_listener.listen(QHostAddress::LocalHost, 0))
            return finish({ {}, {},
                QStringLiteral("le programme ne peut pas attendre la réponse du navigateur") });
        // Kept: the exchange repeats it once the listener is closed.
        m_redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(m_listener.serverPort());
        // signInPage needs m_redirectUri, so the address is set before the page is built. A
        // failure here comes before any browser is waiting, so finish only reports and deletes the
        // attempt.
        if (!m_browser.openUrl(signInPage()))
            return finish({ {}, {}, QStringLiteral("le navigateur ne peut pas être ouvert") });
        m_limit.start();
    }

private:
    QUrl signInPage() const
    {
        // authorizeFields come after the standard fields, so a name repeated there appears twice
        // in the query instead of replacing the first.
        const Fields fields = Fields { { QStringLiteral("client_id"), m_client.id },
            { QStringLiteral("response_type"), QStringLiteral("code") },
            { QStringLiteral("redirect_uri"), m_redirectUri },
            { QStringLiteral("scope"), m_client.scope },
            { QStringLiteral("state"), QString::fromLatin1(m_state) },
            { QStringLiteral("code_challenge"), QString::fromLatin1(challengeOf(m_verifier)) },
            { QStringLiteral("code_challenge_method"), QStringLiteral("S256") } }
            + m_client.authorizeFields;
        QUrl page = m_client.authorize;
        // The query is already percent-encoded text, so formBody's handling of "+" also holds in
        // the browser's address.
        page.setQuery(QString::fromLatin1(formBody(fields)));
        return page;
    }

    void browserCame()
    {
        // Every pending connection is taken, because a browser may open several, for example one
        // for the page's icon.
        while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
            // Each socket is owned by the attempt and also deletes itself once the browser hangs
            // up.
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readBrowser(*socket); });
        }
    }

    // Anything but the sign-in page's answer (the browser's icon request, a page typed by
    // hand) is turned away and the wait goes on.
    void readBrowser(QTcpSocket &socket)
    {
        // Once an answer has been taken, later data on any socket is ignored.
        if (m_answering)
            return;
        // peek leaves the data in the socket, so a header split across reads is looked at whole
        // next time. One byte over the limit is read so that an over-long request can be detected.
        const BrowserRequest request = readRequest(socket.peek(LongestRequest + 1));
        if (request.tooLong)
            return socket.abort();
        if (!request.complete)
            return;
        // Drained only once the header is complete.
        socket.readAll();
        const QUrlQuery answer(request.target);
        // Only the root path with a code or error item counts: GET /favicon.ico gets a 404 and the
        // listener stays open.
        const bool isAnswer = request.target.path() == QLatin1String("/")
            && (answer.hasQueryItem(QStringLiteral("code"))
                || answer.hasQueryItem(QStringLiteral("error")));
        if (!isAnswer)
            return answerBrowser(socket, "404 Not Found", QStringLiteral("Page inconnue."));
        // The socket is kept so finish can show the outcome in the browser. The listener and the
        // timer end here because no second answer is wanted, and the exchange has its own timeout.
        m_answering = &socket;
        m_listener.close();
        m_limit.stop();
        takeAnswer(answer);
    }

    void takeAnswer(const QUrlQuery &answer)
    {
        const auto value = [&answer](const char *name) {
            return answer.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        };
        // The state is checked before error or code are read, so an answer meant for another
        // sign-in neither refuses nor signs in.
        if (value("state") != QString::fromLatin1(m_state))
            return finish({ {}, {},
                QStringLiteral(
                    "la réponse reçue par le navigateur ne vient pas de cette connexion") });
        const QString error = value("error");
        // access_denied is the code for a user who declined consent, and it gets its own sentence.
        if (error == QLatin1String("access_denied"))
            return finish(
                { {}, {}, QStringLiteral("la connexion a été refusée dans le navigateur") });
        if (!error.isEmpty())
            return finish({ {}, {},
                QStringLiteral("le fournisseur a refusé la connexion (%1)")
                    .arg(errorCodeWords(error)) });
        // Reached only when there is no error, so isAnswer ensured that a code item exists.
        exchange(value("code"));
    }

    void exchange(const QString &code)
    {
        Fields fields { { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
            { QStringLiteral("code"), code }, { QStringLiteral("redirect_uri"), m_redirectUri },
            { QStringLiteral("client_id"), m_client.id },
            { QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier) } };
        // client_secret is sent only for clients that have one, while the PKCE verifier is always
        // sent.
        if (!m_client.secret.isEmpty())
            fields.append({ QStringLiteral("client_secret"), m_client.secret });
        // The attempt itself is the context, so the post is aborted if the attempt is destroyed.
        postForm(m_network, m_client.token, fields, this,
            [this](const TokenAnswer &answer) { exchanged(answer); });
    }

    void exchanged(const TokenAnswer &answer)
    {
        if (!answer.failure.isEmpty() || !answer.error.isEmpty())
            return finish({ {}, {},
                tokenFailure(answer,
                    QStringLiteral(
                        "le serveur d'autorisation a refusé le code de connexion (%1)")) });
        const QString refreshToken = answer.fields.value(QLatin1String("refresh_token")).toString();
        // The refresh token is the part of the result that renew later needs, so a sign-in without
        // one fails.
        if (refreshToken.isEmpty())
            return finish({ {}, {},
                QStringLiteral(
                    "le serveur d'autorisation n'a donné aucun jeton de renouvellement") });
        // The access token from this answer is not handed on: the result carries only the address
        // and the refresh token.
        const QString address
            = addressOf(answer.fields.value(QLatin1String("id_token")).toString());
        if (address.isEmpty())
            return finish({ {}, {},
                QStringLiteral(
                    "le serveur d'autorisation n'a pas dit quelle adresse est connectée") });
        finish({ address, refreshToken, {} });
    }

    // The browser reads a plain sentence; the asker gets the result.
    void finish(const ProviderSignIn::SignedIn &result)
    {
        // Closing and stopping again does no harm after readBrowser did it, since finish is also
        // reached from start and from the timer.
        m_listener.close();
        m_limit.stop();
        // Only when a browser is waiting: its socket is detached so that destroying the attempt
        // does not close it, and it deletes itself on disconnect.
        if (m_answering) {
            // It outlives the attempt until the browser has read its page.
            m_answering->setParent(nullptr);
            answerBrowser(*m_answering, "200 OK",
                result.failure.isEmpty()
                    ? QStringLiteral(
                        "Connexion réussie : vous pouvez fermer cette page et revenir à "
                        "Tarvemo.")
                    : QStringLiteral("La connexion n'a pas abouti : %1. Vous pouvez fermer cette "
                                     "page.")
                          .arg(result.failure));
        }
        // Deletion is deferred, so done may destroy context or start another sign-in while the
        // members are still alive.
        deleteLater();
        // std::exchange empties m_done, so done runs at most once even if finish is reached again
        // before deletion.
        if (auto done = std::exchange(m_done, {}))
            done(result);
    }

    QNetworkAccessManager &m_network;
    Shell &m_browser;
    const OAuthSignIn::Client m_client;
    // Emptied by finish once it has been called.
    ProviderSignIn::SignInDone m_done;
    const QByteArray m_verifier;
    const QByteArray m_state;
    QTcpServer m_listener;
    // Set in start from the chosen port, and sent again unchanged in the exchange.
    QString m_redirectUri;
    QTimer m_limit;
    QPointer<QTcpSocket> m_answering; // the browser waiting for the outcome
};

} // namespace

// Both providers get their built-in client. A client whose compiled-in id is empty makes its
// provider unavailable.
OAuthSignIn::OAuthSignIn(Shell &browser)
    : OAuthSignIn(browser,
        { { Provider::Microsoft, builtInClient(Provider::Microsoft) },
            { Provider::Google, builtInClient(Provider::Google) } })
{ }

OAuthSignIn::OAuthSignIn(
    Shell &browser, std::map<Provider, Client> clients, std::chrono::milliseconds signInLimit)
    : m_browser(browser)
    , m_clients(std::move(clients))
    , m_signInLimit(signInLimit)
{ }

// The offline_access scope or access_type=offline asks for a refresh token, and "openid email"
// makes the ID token carry the address that addressOf reads.
OAuthSignIn::Client OAuthSignIn::builtInClient(Provider provider)
{
    switch (provider) {
    case Provider::Microsoft:
        return { QStringLiteral(TARVEMO_MICROSOFT_CLIENT_ID), {},
            QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")),
            QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")),
            QStringLiteral("https://outlook.office.com/IMAP.AccessAsUser.All "
                           "https://outlook.office.com/POP.AccessAsUser.All offline_access "
                           "openid email"),
            { { QStringLiteral("prompt"), QStringLiteral("select_account") } } };
    case Provider::Google:
        // Without both, Google gives a renewal token only at the first consent.
        return { QStringLiteral(TARVEMO_GOOGLE_CLIENT_ID),
            QStringLiteral(TARVEMO_GOOGLE_CLIENT_SECRET),
            QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
            QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
            QStringLiteral("https://mail.google.com/ openid email"),
            { { QStringLiteral("access_type"), QStringLiteral("offline") },
                { QStringLiteral("prompt"), QStringLiteral("consent") } } };
    }
    // Reached only for a Provider value outside both cases. The empty client has no id and so is
    // unavailable.
    return {};
}

QString OAuthSignIn::unavailableReason(Provider provider) const
{
    const auto found = m_clients.find(provider);
    // A missing or id-less client is reported before any unsafe endpoint.
    if (found == m_clients.end() || found->second.id.isEmpty())
        return noClientId;
    if (!isSafeEndpoint(found->second.authorize) || !isSafeEndpoint(found->second.token))
        return unsafeServer;
    return {};
}

QNetworkAccessManager &OAuthSignIn::network()
{
    // Created on the first request, so an OAuthSignIn that never signs in or renews has no network
    // manager.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return *m_network;
}

bool OAuthSignIn::isAvailable(Provider provider) const
{
    return unavailableReason(provider).isEmpty();
}

void OAuthSignIn::signIn(Provider provider, QObject *context, SignInDone done)
{
    const QString unavailable = unavailableReason(provider);
    if (!unavailable.isEmpty()) {
        // Posted like a real answer, so done never runs within signIn itself.
        QTimer::singleShot(0, context, [unavailable, done = std::move(done)] {
            done({ {}, {}, unavailable });
        });
        return;
    }
    // A child of context. start waits one turn of the event loop, so done never runs within
    // signIn, and the deferred start is dropped if context is destroyed first.
    auto *attempt = new SignInAttempt(
        network(), m_browser, m_clients.at(provider), m_signInLimit, context, std::move(done));
    QTimer::singleShot(0, attempt, [attempt] { attempt->start(); });
}

void OAuthSignIn::renew(
    Provider provider, const QString &refreshToken, QObject *context, RenewDone done)
{
    const QString unavailable = unavailableReason(provider);
    if (!unavailable.isEmpty()) {
        QTimer::singleShot(0, context, [unavailable, done = std::move(done)] {
            done({ {}, {}, {}, unavailable });
        });
        return;
    }
    const Client &client = m_clients.at(provider);
    // The scope is sent again with the refresh grant.
    Fields fields { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        { QStringLiteral("refresh_token"), refreshToken },
        { QStringLiteral("client_id"), client.id }, { QStringLiteral("scope"), client.scope } };
    if (!client.secret.isEmpty())
        fields.append({ QStringLiteral("client_secret"), client.secret });
    postForm(network(), client.token, fields, context,
        [refreshToken, done = std::move(done)](const TokenAnswer &answer) {
            Renewed renewed;
            // invalid_grant, meaning the refresh token is no longer accepted, gets the sentence
            // asking to reconnect. Other codes go into the generic sentence.
            if (answer.error == QLatin1String("invalid_grant"))
                renewed.failure = refusedRenewal;
            else if (!answer.failure.isEmpty() || !answer.error.isEmpty())
                renewed.failure = tokenFailure(answer,
                    QStringLiteral("le serveur d'autorisation a refusé le renouvellement (%1)"));
            if (!renewed.failure.isEmpty())
                return done(renewed);
            renewed.accessToken = answer.fields.value(QLatin1String("access_token")).toString();
            // Read through QVariant, so both a JSON number and a numeric string work: 3599 gives
            // 3599 s. A missing expires_in gives zero.
            renewed.lifetime = std::chrono::seconds(
                answer.fields.value(QLatin1String("expires_in")).toVariant().toLongLong());
            const QString replacement
                = answer.fields.value(QLatin1String("refresh_token")).toString();
            // An empty refresh token in the result means the old one stays valid, both when the
            // server sent none and when it sent the same one back.
            if (replacement != refreshToken)
                renewed.refreshToken = replacement;
            done(renewed);
        });
}
