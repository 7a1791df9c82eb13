#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

class QTcpSocket;

// A scripted OAuth 2.0 authorization server on 127.0.0.1, for the provider's sign-in: its
// sign-in page sends the browser straight back to the program with a code (or with the refusal
// it is told to give), and its token endpoint checks what RFC 6749 and PKCE (RFC 7636) ask
// before it gives anything: the code, the client, the redirect address and the verifier against
// the challenge. The access tokens it gives are signed for Dovecot's oauth2 passdb
// (support/AccessTokens.h), for the user it signs in.
class AuthorizationServer : public QObject
{
public:
    struct Options
    {
        QString clientId;
        QString user; // the mail login the tokens are for, and the address the ID token names
        QByteArray signingKey;
    };

    explicit AuthorizationServer(Options options);

    QUrl authorizeUrl() const;
    QUrl tokenUrl() const;

    // The script.
    bool denies = false; // the user refuses on the sign-in page (access_denied)
    std::chrono::seconds lifetime { 3600 }; // of the access tokens, as expires_in says
    bool rotates = false; // each renewal gives a new renewal token and refuses the old one
    bool refusesRenewals = false; // every renewal token is refused (invalid_grant)

    // What it did.
    int codesGiven = 0;
    int codesExchanged = 0;
    int renewals = 0; // renewals that gave a token
    QStringList refusals; // why it answered invalid_grant, in order
    QStringList refreshTokens; // those it gave, in order

private:
    struct Code
    {
        QString challenge;
        QString redirectUri;
    };

    void arrived(QTcpSocket &socket);
    void route(
        QTcpSocket &socket, const QByteArray &method, const QUrl &target, const QByteArray &body);
    void signInPage(QTcpSocket &socket, const QUrlQuery &query);
    void exchangeCode(QTcpSocket &socket, const QUrlQuery &form);
    void renew(QTcpSocket &socket, const QUrlQuery &form);
    void refuse(QTcpSocket &socket, const QString &why);
    void giveTokens(QTcpSocket &socket, bool withRefreshToken, bool withIdToken);
    QString newRefreshToken();

    Options m_options;
    QTcpServer m_server;
    QHash<QString, Code> m_codes; // codes given and not yet used
};
