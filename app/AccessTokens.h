#pragma once

#include "mail/Connection.h"
#include "platform/accounts/OnlineAccounts.h"
#include "platform/accounts/ProviderSignIn.h"
#include "settings/Configuration.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class ProgramOutput;
class SettingsStore;

// What the mail layer needs of an account's settings (1 to 3): for an account that signs in with
// a token, where the token comes from instead of the password (the command that prints it, or
// the provider's own sign-in, with the provider's server unless one is typed); for one of the
// desktop's online accounts, its id there alone; with "N'annoncer que les nouveaux messages",
// the messages' names.
mail::Account mailAccount(const Configuration &configuration, int number);

// The provider replaced an account's renewal token: the configuration and the store keep the new
// one at once, protected as the passwords are. The titles of the accounts whose token could not
// be stored.
QStringList keepReplacedRefreshToken(Configuration &configuration, SettingsStore &store,
    const QString &replaced, const QString &replacement);

// What an account that does not sign in with a password of its own needs, asked of its source
// before each login, since tokens last an hour or so: the access token that a program the user
// names prints (such as an OAuth helper), or that the provider's own sign-in renews, kept in
// memory until a few minutes before it expires; or, for one of the desktop's online accounts,
// the server and login the desktop gives for it now and its access token or password. The
// secret goes from the source to the login and nowhere else: never to a log, a file or a
// command line.
class AccessTokens : public QObject
{
    Q_OBJECT
public:
    // How long a token command may take: a helper renewing its token asks a server first.
    static constexpr std::chrono::milliseconds CommandLimit { 30'000 };
    // A token renewed by the provider's sign-in is renewed again this long before it expires,
    // so that no login starts with a token about to end.
    static constexpr std::chrono::minutes RenewalMargin { 5 };

    // The account with its token; or, when none came, why not, in a few French words for the
    // account's failure reason.
    struct Fetched
    {
        mail::Account account;
        QString failure;
        // The desktop asks for STARTTLS: a login without it would be a downgrade.
        bool upgradeRequired = false;

        // What a connection must know of the server: what the program learnt of it, and what
        // the desktop asks.
        mail::ServerHistory history(mail::ServerHistory known) const;
    };
    using Ready = std::function<void(const Fetched &fetched)>;

    AccessTokens(ProgramOutput &programs, ProviderSignIn &signIn, OnlineAccounts &desktop);

    // Whether a login of the account waits for fetch().
    static bool fetchedFirst(const mail::Account &account);
    // Asks the account's source for what its login needs, and calls ready from the event loop,
    // unless context is gone by then.
    void fetch(const mail::Account &account, QObject *context, Ready ready);

    // The outcome of a login that could not be tried for want of what its source gives.
    static mail::Outcome unavailable(const mail::Account &account, const QString &failure);

Q_SIGNALS:
    // The provider gave a new renewal token in place of this one, which it may soon refuse.
    void refreshTokenReplaced(const QString &replaced, const QString &replacement);

private:
    // A login waiting for the renewal under way.
    struct Waiting
    {
        QPointer<QObject> context;
        mail::Account account;
        Ready ready;
    };
    // What is known of one account signed in through its provider.
    struct Renewal
    {
        QString refreshToken; // the latest the provider gave
        QStringList replaced; // those it replaced, which older copies of the account still hold
        QString accessToken;
        QDateTime freshUntil; // the token is renewed from then on (wall clock: sleep counts)
        QList<Waiting> waiting;
    };

    void runCommand(const mail::Account &account, QObject *context, Ready ready);
    void askDesktop(const mail::Account &account, QObject *context, Ready ready);
    void renewWithProvider(const mail::Account &account, QObject *context, Ready ready);
    Renewal &renewalOf(const mail::Account &account);
    void renewed(const QString &key, const ProviderSignIn::Renewed &result);

    ProgramOutput &m_programs;
    ProviderSignIn &m_signIn;
    OnlineAccounts &m_desktop;
    QHash<QString, Renewal> m_renewals; // by provider and login
};
