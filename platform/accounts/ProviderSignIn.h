#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// The program's own sign-in with a mail provider that takes no password (Microsoft's and
// Google's mail): the user signs in once in the browser, the provider gives a renewal token,
// and each login asks for a fresh access token with it.
class ProviderSignIn
{
public:
    enum class Provider { Microsoft, Google };

    struct SignedIn
    {
        QString address; // the address the user signed in as
        QString refreshToken; // a secret: kept only as the passwords are
        QString failure; // why not, in a few French words, when the sign-in did not end well
    };
    using SignInDone = std::function<void(const SignedIn &result)>;

    struct Renewed
    {
        QString accessToken;
        std::chrono::seconds lifetime { 0 }; // 0 when the provider did not say
        QString refreshToken; // a new renewal token when the provider replaced it, else empty
        QString failure;
    };
    using RenewDone = std::function<void(const Renewed &result)>;

    virtual ~ProviderSignIn() = default;
    // This build knows the program to the provider (it was given a client id for it).
    virtual bool isAvailable(Provider provider) const = 0;
    // Opens the provider's sign-in page in the user's browser and waits for its answer. Each
    // call answers from the event loop, unless context is gone by then.
    virtual void signIn(Provider provider, QObject *context, SignInDone done) = 0;
    virtual void renew(
        Provider provider, const QString &refreshToken, QObject *context, RenewDone done)
        = 0;
};
