#pragma once

#include "platform/accounts/ProviderSignIn.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

class Shell;

// The program's own sign-in with Microsoft's and Google's mail: OAuth 2.0's authorization code
// with PKCE (RFC 7636, S256) for a program that can keep no secret (RFC 8252). The browser shows
// the provider's page and brings its answer back to a listener of the program's own on
// 127.0.0.1; the code, the verifier, the tokens and the renewal token never reach a log.
class OAuthSignIn final : public ProviderSignIn
{
public:
    using Fields = QList<QPair<QString, QString>>;

    // How the program is known to one provider's authorization server.
    struct Client
    {
        QString id; // given to the build; empty when it was not
        // Google gives its desktop clients a "secret" that is no secret; empty for Microsoft.
        QString secret;
        QUrl authorize; // the sign-in page
        QUrl token; // where codes and renewal tokens are exchanged for tokens
        QString scope;
        Fields authorizeFields; // what else the sign-in page is asked
    };

    // How long the user has to sign in in the browser before the program stops waiting.
    static constexpr std::chrono::milliseconds SignInLimit { std::chrono::minutes(5) };
    // How long the authorization server has to answer an exchange.
    static constexpr std::chrono::milliseconds ExchangeLimit { std::chrono::seconds(30) };

    // The providers' own servers, with the client ids this build was given.
    explicit OAuthSignIn(Shell &browser);
    // Other authorization servers, as for tests. A provider missing here, or whose addresses
    // are neither https nor plain http on 127.0.0.1, is not available.
    OAuthSignIn(Shell &browser, std::map<Provider, Client> clients,
        std::chrono::milliseconds signInLimit = SignInLimit);

    // The provider's servers, scope and this build's client id.
    static Client builtInClient(Provider provider);

    bool isAvailable(Provider provider) const override;
    void signIn(Provider provider, QObject *context, SignInDone done) override;
    void renew(
        Provider provider, const QString &refreshToken, QObject *context, RenewDone done) override;

private:
    // Why this provider's sign-in cannot be used; empty when it can.
    QString unavailableReason(Provider provider) const;
    // Made at the first sign-in or renewal: most runs never need it.
    QNetworkAccessManager &network();

    Shell &m_browser;
    std::map<Provider, Client> m_clients;
    std::chrono::milliseconds m_signInLimit;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
