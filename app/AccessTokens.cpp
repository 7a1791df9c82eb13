/*
 * Builds the mail layer's account from an account's settings and fetches, before each login, the
 * token or password that some accounts get from elsewhere: a command's printed line, a renewal by
 * the provider's own sign-in, or the desktop's online accounts. fetch picks the source, and each
 * path ends by calling Ready with a Fetched that holds either the account with its secret or a
 * French reason. Provider renewals share state per provider and login in m_renewals: the latest
 * refresh token, those it replaced, the cached access token with its freshness limit, and the
 * logins waiting for the renewal under way. renewed() answers every waiting login and emits
 * refreshTokenReplaced; keepReplacedRefreshToken writes such a replacement into the configuration
 * and the store.
 */
#include "app/AccessTokens.h"

#include "mail/PlainText.h"
#include "platform/programs/ProgramOutput.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The first line of what a failed command wrote on its error output, as its own words.
QString commandWords(const QByteArray &errorOutput)
{
    const QByteArray line = errorOutput.left(errorOutput.indexOf('\n')).trimmed();
    // The output is cut to 120 bytes before it is decoded, then made harmless and its whitespace
    // collapsed: an error output of "token expired\nusage…" gives " : « token expired »", and an
    // empty first line adds nothing after the exit code.
    constexpr qsizetype longest = 120;
    const QString words = mail::harmlessText(QString::fromUtf8(line.left(longest))).simplified();
    return words.isEmpty() ? QString() : QStringLiteral(" : « %1 »").arg(words);
}

// Only called when tokenOf found nothing, so Printed here means the command succeeded but its
// first line was empty.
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
        // CommandLimit is 30 000 ms, shown as 30 s.
        return QStringLiteral("la commande du jeton d'accès ne répond pas (délai de %1 s dépassé)")
            .arg(AccessTokens::CommandLimit.count() / 1000);
    case Status::TooLong:
        return QStringLiteral("la commande du jeton d'accès écrit trop");
    }
    // Reached only for a status value outside the cases above, which gives an empty reason.
    return {};
}

// Helpers print the token on a line of its own.
QString tokenOf(const ProgramOutput::Result &result)
{
    // Any status other than Printed yields no token, and runCommand then takes its reason from
    // failureOf.
    if (result.status != ProgramOutput::Result::Status::Printed)
        return {};
    const QByteArray &output = result.output;
    return QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
}

// The providers whose own sign-in an account may use: their names in the settings and in the
// mail account, and the server of an account that typed none.
struct KnownProvider
{
    Configuration::Provider provider;
    QString name;
    QString server;
};

// known() dereferences its find without checking for the end, so every provider it is given must
// have a row here.
const KnownProvider knownProviders[] = {
    { Configuration::Provider::Microsoft, QStringLiteral("microsoft"),
        QStringLiteral("imaps://outlook.office365.com") },
    { Configuration::Provider::Google, QStringLiteral("google"),
        QStringLiteral("imaps://imap.gmail.com") },
};

const KnownProvider &known(Configuration::Provider provider)
{
    return *std::ranges::find(knownProviders, provider, &KnownProvider::provider);
}

const KnownProvider *knownNamed(const QString &name)
{
    const auto found = std::ranges::find(knownProviders, name, &KnownProvider::name);
    // An unknown name gives null, and renewWithProvider then falls back to Microsoft.
    return found == std::end(knownProviders) ? nullptr : found;
}

mail::Account providerAccount(const Configuration::Account &settings, bool listMessages)
{
    const KnownProvider &provider = known(settings.provider);
    // The provider's own server serves only when the settings hold none; the password stays empty,
    // and the provider name and refresh token set below send fetch to renewWithProvider.
    mail::Account account { settings.server.isEmpty() ? provider.server : settings.server,
        settings.signedInAs, {}, listMessages, mail::SignIn::AccessToken };
    account.provider = provider.name;
    account.refreshToken = settings.refreshToken;
    return account;
}

// One renewal per account at a time, whoever asks.
QString renewalKey(const mail::Account &account)
{
    return account.provider + u'\n' + account.login;
}

// The login the desktop describes for its account now: TLS from the start, or the plain port,
// which upgrades when the server offers it and must when the desktop asks for STARTTLS.
AccessTokens::Fetched desktopLogin(
    const mail::Account &account, const OnlineAccounts::MailAccount &desktop)
{
    AccessTokens::Fetched login { account, {}, !desktop.useSsl && desktop.useTls };
    const QString scheme = desktop.useSsl ? QStringLiteral("imaps://") : QStringLiteral("imap://");
    login.account.server = scheme + desktop.imapHost;
    login.account.login = desktop.imapUserName;
    login.account.signIn
        = desktop.signsInWithToken ? mail::SignIn::AccessToken : mail::SignIn::Password;
    return login;
}

// The desktop's accounts read their mail over IMAP; a field that is no address goes to POP3's
// check, which reports it.
mail::Protocol protocolOf(const mail::Account &account)
{
    // A desktop account's server stays empty until desktopLogin fills it, so it cannot be parsed
    // here.
    if (!account.desktopAccount.isEmpty())
        return mail::Protocol::Imap;
    const std::optional<mail::ServerAddress> address = mail::parseServer(account.server);
    return address ? address->protocol : mail::Protocol::Pop3;
}

void takeSecret(AccessTokens::Fetched &login, const QString &secret)
{
    // A password is taken as given; a token only when isSendableToken accepts it, otherwise the
    // login carries a failure and no secret.
    if (login.account.signIn == mail::SignIn::Password)
        login.account.password = secret;
    else if (mail::isSendableToken(secret))
        login.account.accessToken = secret;
    else
        login.failure
            = QStringLiteral("le compte en ligne du bureau a donné autre chose qu'un jeton");
}

} // namespace

mail::Account mailAccount(const Configuration &configuration, int number)
{
    const Configuration::Account &settings = configuration.account(number);
    const bool listMessages = configuration.newMailOnly;
    // newMailOnly reaches every kind as listMessages; a token command account has no password, and
    // a desktop account has only its id until askDesktop fills in its server and login.
    switch (settings.signIn) {
    case Configuration::SignIn::TokenCommand:
        return { settings.server, settings.login, {}, listMessages, mail::SignIn::AccessToken,
            settings.tokenCommand };
    case Configuration::SignIn::ProviderSignIn:
        return providerAccount(settings, listMessages);
    case Configuration::SignIn::DesktopAccount: {
        mail::Account account { {}, {}, {}, listMessages };
        account.desktopAccount = settings.desktopAccount;
        return account;
    }
    case Configuration::SignIn::Password:
        // A password account falls through to the final return.
        break;
    }
    return { settings.server, settings.login, settings.password, listMessages };
}

QStringList keepReplacedRefreshToken(Configuration &configuration, SettingsStore &store,
    const QString &replaced, const QString &replacement)
{
    QStringList unsaved;
    // The index picks the settings key as well, so configuration.accounts and
    // SettingsKeys::SignIns must be in the same order; every provider sign-in account still
    // holding the replaced token is updated, in memory even when the store refuses.
    for (std::size_t i = 0; i < configuration.accounts.size(); ++i) {
        Configuration::Account &account = configuration.accounts[i];
        if (account.signIn != Configuration::SignIn::ProviderSignIn
            || account.refreshToken != replaced)
            continue;
        account.refreshToken = replacement;
        if (!store.WriteSettingSilently(SettingsKeys::SignIns[i].refreshToken, replacement))
            unsaved << account.title;
    }
    return unsaved;
}

mail::ServerHistory AccessTokens::Fetched::history(mail::ServerHistory known) const
{
    // The requirement is only ever added: a server already known to need STLS keeps needing it.
    known.stlsRequired = known.stlsRequired || upgradeRequired;
    return known;
}

AccessTokens::AccessTokens(ProgramOutput &programs, ProviderSignIn &signIn, OnlineAccounts &desktop)
    : m_programs(programs)
    , m_signIn(signIn)
    , m_desktop(desktop)
{ }

bool AccessTokens::fetchedFirst(const mail::Account &account)
{
    return account.signIn == mail::SignIn::AccessToken || !account.desktopAccount.isEmpty();
}

void AccessTokens::fetch(const mail::Account &account, QObject *context, Ready ready)
{
    // A desktop account is asked of the desktop even if it also names a provider; the command is
    // the last resort.
    if (!account.desktopAccount.isEmpty())
        return askDesktop(account, context, std::move(ready));
    if (!account.provider.isEmpty())
        return renewWithProvider(account, context, std::move(ready));
    runCommand(account, context, std::move(ready));
}

void AccessTokens::runCommand(const mail::Account &account, QObject *context, Ready ready)
{
    // The account is copied into the callback, so the caller's copy may go before the command
    // ends; ProgramOutput is given the context.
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

// A token still fresh serves every login until its margin; past it, one renewal answers all the
// logins that wait for it (a check and a push connection at once).
void AccessTokens::renewWithProvider(const mail::Account &account, QObject *context, Ready ready)
{
    Renewal &renewal = renewalOf(account);
    // A cached token still goes through the event loop, so ready is never called from inside
    // fetch, and singleShot drops the call if context is destroyed first.
    if (!renewal.accessToken.isEmpty() && QDateTime::currentDateTimeUtc() < renewal.freshUntil) {
        mail::Account withToken = account;
        withToken.accessToken = renewal.accessToken;
        QTimer::singleShot(0, context, [withToken, ready = std::move(ready)] {
            ready({ withToken, {} });
        });
        return;
    }
    // Only the first waiting login starts a renewal; later ones join the list and are answered by
    // the same renewed() call.
    renewal.waiting.append({ context, account, std::move(ready) });
    if (renewal.waiting.size() > 1)
        return;
    const auto *provider = knownNamed(account.provider);
    m_signIn.renew(provider ? provider->provider : Configuration::Provider::Microsoft,
        renewal.refreshToken, this,
        [this, key = renewalKey(account)](
            const ProviderSignIn::Renewed &result) { renewed(key, result); });
}

// An account signed in anew brings a renewal token never seen: what was known goes.
AccessTokens::Renewal &AccessTokens::renewalOf(const mail::Account &account)
{
    // operator[] creates an empty Renewal for a key seen for the first time.
    Renewal &renewal = m_renewals[renewalKey(account)];
    // An older copy of the account may still hold a token that was replaced since, and it keeps
    // the shared state; any other token means a new sign-in, which drops the cached access token
    // and the replaced list.
    const bool knownToken = account.refreshToken == renewal.refreshToken
        || renewal.replaced.contains(account.refreshToken);
    if (!knownToken) {
        renewal.refreshToken = account.refreshToken;
        renewal.replaced.clear();
        renewal.accessToken.clear();
    }
    return renewal;
}

void AccessTokens::renewed(const QString &key, const ProviderSignIn::Renewed &result)
{
    Renewal &renewal = m_renewals[key];
    // The list is emptied before the callbacks run, so a callback that fetches again starts or
    // joins a new list instead of this finished one.
    const QList<Waiting> waiting = std::exchange(renewal.waiting, {});
    QString failure = result.failure;
    if (failure.isEmpty() && !mail::isSendableToken(result.accessToken))
        failure = QStringLiteral("le fournisseur a donné autre chose qu'un jeton d'accès");
    // A failure leaves no cached token, so the next fetch asks the provider again.
    renewal.accessToken = failure.isEmpty() ? result.accessToken : QString();
    // A token of unknown lifetime serves one login.
    renewal.freshUntil
        = QDateTime::currentDateTimeUtc().addSecs((result.lifetime - RenewalMargin).count());
    // The old token goes to replaced so that accounts still holding it are recognised by renewalOf
    // and updated through the signal.
    if (failure.isEmpty() && !result.refreshToken.isEmpty()) {
        const QString replaced = std::exchange(renewal.refreshToken, result.refreshToken);
        renewal.replaced << replaced;
        Q_EMIT refreshTokenReplaced(replaced, result.refreshToken);
    }
    for (const Waiting &login : waiting) {
        // The QPointer is null once the login's context is destroyed, and that login is skipped.
        if (!login.context)
            continue;
        Fetched fetched { login.account, failure };
        // After a failure the cached token is empty, so each login gets its failure and no token.
        fetched.account.accessToken = renewal.accessToken;
        login.ready(fetched);
    }
}

// The desktop's account is read again before each login: the user may have changed it, or the
// desktop may want them to sign in again.
void AccessTokens::askDesktop(const mail::Account &account, QObject *context, Ready ready)
{
    // Two steps: the account list gives the server, login and any request to sign in again, then
    // the secret is asked for; a listing failure, a missing id or a request for attention each end
    // with the account as it was.
    m_desktop.listMailAccounts(context,
        [this, account, context, ready = std::move(ready)](
            const QList<OnlineAccounts::MailAccount> &accounts, const QString &failure) {
            if (!failure.isEmpty())
                return ready({ account, failure });
            const auto found = std::ranges::find(
                accounts, account.desktopAccount, &OnlineAccounts::MailAccount::id);
            if (found == accounts.end())
                return ready({ account, QStringLiteral("compte en ligne du bureau introuvable") });
            if (!found->attentionNeeded.isEmpty())
                return ready({ account, found->attentionNeeded });
            m_desktop.secret(account.desktopAccount, context,
                [login = desktopLogin(account, *found), ready](
                    const QString &secret, const QString &secretFailure) mutable {
                    // The captured login is mutable because takeSecret writes into it; a secret
                    // failure rebuilds it from the account alone, leaving upgradeRequired false.
                    if (secretFailure.isEmpty())
                        takeSecret(login, secret);
                    else
                        login = { login.account, secretFailure };
                    ready(login);
                });
        });
}

mail::Outcome AccessTokens::unavailable(const mail::Account &account, const QString &failure)
{
    mail::Outcome outcome;
    outcome.failed = true;
    // TokenUnavailable makes failureReason show error word for word.
    outcome.failure = mail::Failure::TokenUnavailable;
    outcome.error = failure;
    outcome.protocol = protocolOf(account);
    return outcome;
}
