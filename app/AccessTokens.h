#pragma once

#include "mail/Connection.h"
#include "platform/accounts/OnlineAccounts.h"
#include "settings/Configuration.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class ProgramOutput;

// What the mail layer needs of an account's settings (1 to 3): for an account that signs in with
// a token, the command that prints it instead of the password; for one of the desktop's online
// accounts, its id there alone; with "N'annoncer que les nouveaux messages", the messages' names.
mail::Account mailAccount(const Configuration &configuration, int number);

// What an account that does not sign in with a password of its own needs, asked of its source
// before each login, since tokens last an hour or so: the access token that a program the user
// names prints (such as an OAuth helper), or, for one of the desktop's online accounts, the
// server and login the desktop gives for it now and its access token or password. The secret
// goes from the source to the login and nowhere else: never to a log, a file or a command line.
class AccessTokens
{
public:
    // How long a token command may take: a helper renewing its token asks a server first.
    static constexpr std::chrono::milliseconds CommandLimit { 30'000 };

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

    AccessTokens(ProgramOutput &programs, OnlineAccounts &desktop);

    // Whether a login of the account waits for fetch().
    static bool fetchedFirst(const mail::Account &account);
    // Asks the account's source for what its login needs, and calls ready from the event loop,
    // unless context is gone by then.
    void fetch(const mail::Account &account, QObject *context, Ready ready);

    // The outcome of a login that could not be tried for want of what its source gives.
    static mail::Outcome unavailable(const mail::Account &account, const QString &failure);

private:
    void runCommand(const mail::Account &account, QObject *context, Ready ready);
    void askDesktop(const mail::Account &account, QObject *context, Ready ready);

    ProgramOutput &m_programs;
    OnlineAccounts &m_desktop;
};
