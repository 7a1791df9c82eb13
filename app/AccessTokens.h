#pragma once

#include "mail/Connection.h"
#include "settings/Configuration.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class ProgramOutput;

// What the mail layer needs of an account's settings (1 to 3): for an account that signs in with
// a token, the command that prints it instead of the password; with "N'annoncer que les nouveaux
// messages", the messages' names.
mail::Account mailAccount(const Configuration &configuration, int number);

// The access token of an account that signs in with one, asked of its source before each login
// (a program the user names, such as an OAuth helper, prints it), since tokens last an hour or
// so. The token goes from the source to the login and nowhere else: never to a log, a file or
// a command line.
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
    };
    using Ready = std::function<void(const Fetched &fetched)>;

    explicit AccessTokens(ProgramOutput &programs);

    // Asks the source of an account that signs in with a token for a fresh one, and calls ready
    // from the event loop, unless context is gone by then.
    void fetch(const mail::Account &account, QObject *context, Ready ready);

    // The outcome of a login that could not be tried for want of a token.
    static mail::Outcome unavailable(mail::Protocol protocol, const QString &failure);

private:
    ProgramOutput &m_programs;
};
