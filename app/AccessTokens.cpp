#include "app/AccessTokens.h"

#include "mail/PlainText.h"
#include "platform/programs/ProgramOutput.h"

namespace {

// The first line of what a failed command wrote on its error output, as its own words.
QString commandWords(const QByteArray &errorOutput)
{
    const QByteArray line = errorOutput.left(errorOutput.indexOf('\n')).trimmed();
    constexpr qsizetype longest = 120;
    const QString words = mail::harmlessText(QString::fromUtf8(line.left(longest))).simplified();
    return words.isEmpty() ? QString() : QStringLiteral(" : « %1 »").arg(words);
}

QString failureOf(const ProgramOutput::Result &result)
{
    using Status = ProgramOutput::Result::Status;
    switch (result.status) {
    case Status::Printed:
        return QStringLiteral("la commande du jeton d'accès n'a écrit aucun jeton");
    case Status::NotStarted:
        return QStringLiteral("la commande du jeton d'accès ne peut pas être lancée");
    case Status::Failed:
        return QStringLiteral("la commande du jeton d'accès a échoué (code %1)%2")
            .arg(result.exitCode)
            .arg(commandWords(result.errorOutput));
    case Status::TimedOut:
        return QStringLiteral("la commande du jeton d'accès ne répond pas (délai de %1 s dépassé)")
            .arg(AccessTokens::CommandLimit.count() / 1000);
    case Status::TooLong:
        return QStringLiteral("la commande du jeton d'accès écrit trop");
    }
    return {};
}

// Helpers print the token on a line of its own.
QString tokenOf(const ProgramOutput::Result &result)
{
    if (result.status != ProgramOutput::Result::Status::Printed)
        return {};
    const QByteArray &output = result.output;
    return QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
}

} // namespace

mail::Account mailAccount(const Configuration &configuration, int number)
{
    const Configuration::Account &settings = configuration.account(number);
    const bool listMessages = configuration.newMailOnly;
    if (settings.signIn != Configuration::SignIn::TokenCommand)
        return { settings.server, settings.login, settings.password, listMessages };
    return { settings.server, settings.login, {}, listMessages, mail::SignIn::AccessToken,
        settings.tokenCommand };
}

AccessTokens::AccessTokens(ProgramOutput &programs)
    : m_programs(programs)
{ }

void AccessTokens::fetch(const mail::Account &account, QObject *context, Ready ready)
{
    m_programs.run(account.tokenCommand, CommandLimit, context,
        [account, ready = std::move(ready)](const ProgramOutput::Result &result) {
            Fetched fetched { account, {} };
            const QString token = tokenOf(result);
            if (token.isEmpty())
                fetched.failure = failureOf(result);
            else if (!mail::isSendableToken(token))
                fetched.failure = QStringLiteral(
                    "la commande du jeton d'accès a écrit autre chose qu'un jeton");
            else
                fetched.account.accessToken = token;
            ready(fetched);
        });
}

mail::Outcome AccessTokens::unavailable(mail::Protocol protocol, const QString &failure)
{
    mail::Outcome outcome;
    outcome.failed = true;
    outcome.failure = mail::Failure::TokenUnavailable;
    outcome.error = failure;
    outcome.protocol = protocol;
    return outcome;
}
