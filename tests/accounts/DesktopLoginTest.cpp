/*
 * Tests, against a fake desktop account service and recorders, how AccessTokens turns a configured
 * desktop-account login into a mail login. Each parameterised case sets what the fake lists and
 * what secret it gives for account_1, then fetches once through the fixture's fetch helper. It
 * checks the failure text, how many secrets were asked for, and that no external program ran. It
 * then checks either the unavailable outcome or the resulting server URL, login, sign-in kind and
 * STARTTLS demand. Two further tests check that the configured account carries only the desktop
 * account id, and that every fetch lists and asks again.
 */
#include "support/Recorders.h"
#include "support/WaitUntil.h"

#include "app/AccessTokens.h"
#include "settings/Configuration.h"

#include <QObject>

#include <gtest/gtest.h>

#include <optional>

// An account that one of the desktop's online accounts signs in: before each login, the server,
// login and secret come from the desktop's account as it is then, or the reason they cannot.

namespace {

using MailAccount = OnlineAccounts::MailAccount;

// The expected failure texts are compared for exact equality, so they must match what AccessTokens
// reports, word for word.
const QString signInAgain = u"le compte en ligne du bureau demande une nouvelle connexion"_qs;
const QString noDaemon = u"le service des comptes en ligne du bureau est absent"_qs;

// The baseline account signs in with a token. The other helpers start from a copy of it and change
// only what their case needs.
MailAccount google()
{
    MailAccount account;
    account.id = u"account_1"_qs;
    account.provider = u"Google"_qs;
    account.address = u"anna@gmail.com"_qs;
    account.imapHost = u"imap.gmail.com"_qs;
    account.imapUserName = u"anna@gmail.com"_qs;
    account.useSsl = true;
    account.signsInWithToken = true;
    return account;
}

// The host may include a port. useSsl and useTls decide between an imaps URL, an imap URL, and
// whether STARTTLS is demanded.
MailAccount withPassword(const QString &host, bool useSsl, bool useTls)
{
    MailAccount account = google();
    account.provider = u"IMAP et SMTP"_qs;
    account.imapHost = host;
    account.imapUserName = u"anna"_qs;
    account.useSsl = useSsl;
    account.useTls = useTls;
    account.signsInWithToken = false;
    return account;
}

// Differs from the baseline only by its id. Configured for account_1, the listing then lacks the
// wanted account, which is the account_gone case.
MailAccount otherAccount()
{
    MailAccount account = google();
    account.id = u"account_2"_qs;
    return account;
}

MailAccount needingAttention()
{
    MailAccount account = google();
    account.attentionNeeded = signInAgain;
    return account;
}

// Every field has a default, so each case names only what differs from it. secretAsked defaults to
// true because most cases reach the secret.
struct LoginCase
{
    const char *name;
    QList<MailAccount> listed {};
    QString secret {};
    QString secretFailure {};
    QString listFailure {};
    // The login built, when the secret came.
    QString server {};
    QString login {};
    mail::SignIn signIn = mail::SignIn::AccessToken;
    bool upgradeRequired = false;
    QString failure {};
    bool secretAsked = true;
};

// gtest prints a parameter with this overload in failure messages, so a failing case shows its
// name instead of raw bytes.
void PrintTo(const LoginCase &login, std::ostream *out)
{
    *out << login.name;
}

const QList<LoginCase> LoginCases {
    { .name = "token_over_tls_from_the_start",
        .listed = { google() },
        .secret = u"ya29.token-1"_qs,
        .server = u"imaps://imap.gmail.com"_qs,
        .login = u"anna@gmail.com"_qs },
    { .name = "password_with_starttls_on_its_own_port",
        .listed = { withPassword(u"mail.example.org:1143"_qs, false, true) },
        .secret = u"motdepasse"_qs,
        .server = u"imap://mail.example.org:1143"_qs,
        .login = u"anna"_qs,
        .signIn = mail::SignIn::Password,
        .upgradeRequired = true },
    { .name = "password_over_tls_wins_over_starttls",
        .listed = { withPassword(u"mail.example.org"_qs, true, true) },
        .secret = u"motdepasse"_qs,
        .server = u"imaps://mail.example.org"_qs,
        .login = u"anna"_qs,
        .signIn = mail::SignIn::Password },
    { .name = "password_without_tls_upgrades_when_offered",
        .listed = { withPassword(u"mail.example.org"_qs, false, false) },
        .secret = u"motdepasse"_qs,
        .server = u"imap://mail.example.org"_qs,
        .login = u"anna"_qs,
        .signIn = mail::SignIn::Password },
    { .name = "attention_needed",
        .listed = { needingAttention() },
        .failure = signInAgain,
        .secretAsked = false },
    { .name = "account_gone",
        .listed = { otherAccount() },
        .failure = u"compte en ligne du bureau introuvable"_qs,
        .secretAsked = false },
    { .name = "no_accounts_daemon",
        .listFailure = noDaemon,
        .failure = noDaemon,
        .secretAsked = false },
    { .name = "token_refused_by_the_desktop",
        .listed = { google() },
        .secretFailure = u"le service des comptes en ligne du bureau a échoué : « Failed »"_qs,
        .failure = u"le service des comptes en ligne du bureau a échoué : « Failed »"_qs },
    { .name = "token_that_cannot_be_sent",
        .listed = { google() },
        .secret = u"ya29 token\r\nA1 LOGOUT"_qs,
        .failure = u"le compte en ligne du bureau a donné autre chose qu'un jeton"_qs },
};

class DesktopLogin : public ::testing::TestWithParam<LoginCase>
{
protected:
    // The account as the mail check and the push watch see it before its login.
    static mail::Account configured(const QString &id)
    {
        Configuration configuration;
        Configuration::Account &settings = configuration.accounts.at(0);
        settings = { u"Perso"_qs, u"ancien"_qs, u"ancien"_qs, u"ancien.example.org"_qs, true };
        settings.signIn = Configuration::SignIn::DesktopAccount;
        settings.desktopAccount = id;
        return mailAccount(configuration, 1);
    }

    // The first check makes sure the answer does not come before fetch() returns. The wait then
    // makes sure it does come from the event loop.
    std::optional<AccessTokens::Fetched> fetch(const mail::Account &account)
    {
        std::optional<AccessTokens::Fetched> fetched;
        tokens.fetch(account, &context, [&](const AccessTokens::Fetched &f) { fetched = f; });
        EXPECT_FALSE(fetched) << "answered from within fetch()";
        EXPECT_TRUE(waitUntil([&] { return fetched.has_value(); }));
        return fetched;
    }

    ProgramOutputRecorder programs;
    ProviderSignInRecorder signIn;
    FakeOnlineAccounts desktop;
    // Declared after the three objects it is built from, so they exist when it is constructed.
    AccessTokens tokens { programs, signIn, desktop };
    QObject context;
};

} // namespace

TEST_P(DesktopLogin, BuildsTheLoginFromTheDesktopsAccount)
{
    const LoginCase &c = GetParam();
    desktop.accounts = c.listed;
    desktop.listFailure = c.listFailure;
    // The secret is stored even when it is empty; cases that fail earlier never ask for it.
    desktop.secrets.insert(u"account_1"_qs, c.secret);
    if (!c.secretFailure.isEmpty())
        desktop.secretFailures.insert(u"account_1"_qs, c.secretFailure);
    const mail::Account account = configured(u"account_1"_qs);
    // A desktop-account login has to be fetched before it can be used.
    EXPECT_TRUE(AccessTokens::fetchedFirst(account));

    const std::optional<AccessTokens::Fetched> fetched = fetch(account);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->failure, c.failure);
    // A failure found in the listing (attention needed, account gone, no daemon) stops the fetch
    // before any secret is asked for.
    EXPECT_EQ(desktop.secretsAsked.size(), c.secretAsked ? 1 : 0);
    EXPECT_TRUE(programs.commandLines.isEmpty());
    if (!c.failure.isEmpty()) {
        const mail::Outcome outcome = AccessTokens::unavailable(fetched->account, fetched->failure);
        EXPECT_EQ(outcome.protocol, mail::Protocol::Imap);
        EXPECT_EQ(outcome.error, c.failure);
        return;
    }
    const mail::Account &login = fetched->account;
    EXPECT_EQ(login.server, c.server);
    EXPECT_EQ(login.login, c.login);
    EXPECT_EQ(login.signIn, c.signIn);
    const bool token = c.signIn == mail::SignIn::AccessToken;
    EXPECT_EQ(login.accessToken, token ? c.secret : QString());
    EXPECT_EQ(login.password, token ? QString() : c.secret);
    EXPECT_EQ(fetched->upgradeRequired, c.upgradeRequired);
    // The STARTTLS demand reaches the check history as well as the fetched result.
    EXPECT_EQ(fetched->history({}).stlsRequired, c.upgradeRequired);
    EXPECT_EQ(login.desktopAccount, u"account_1"_qs);
}

// Case names become test names, so they must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DesktopLogin, ::testing::ValuesIn(LoginCases),
    [](const ::testing::TestParamInfo<LoginCase> &row) { return std::string(row.param.name); });

// The settings' own server, login and password are not the desktop account's: they are left out.
TEST_F(DesktopLogin, SettingsNameOnlyTheDesktopsAccount)
{
    const mail::Account account = configured(u"account_7"_qs);
    EXPECT_EQ(account.desktopAccount, u"account_7"_qs);
    EXPECT_TRUE(account.server.isEmpty());
    EXPECT_TRUE(account.login.isEmpty());
    EXPECT_TRUE(account.password.isEmpty());
    // Two accounts that differ only in their desktop id compare unequal.
    EXPECT_NE(account, configured(u"account_8"_qs));
}

// The user may change the desktop's account between two logins, or the desktop renew its token:
// each login asks again.
TEST_F(DesktopLogin, EachLoginAsksTheDesktopAgain)
{
    desktop.accounts = { withPassword(u"imap.example.org"_qs, true, false) };
    desktop.secrets.insert(u"account_1"_qs, u"premier"_qs);
    const mail::Account account = configured(u"account_1"_qs);
    const auto first = fetch(account);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->account.server, u"imaps://imap.example.org"_qs);
    EXPECT_EQ(first->account.password, u"premier"_qs);

    desktop.accounts = { withPassword(u"imap.example.net:1143"_qs, false, true) };
    desktop.secrets.insert(u"account_1"_qs, u"second"_qs);
    const auto second = fetch(account);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->account.server, u"imap://imap.example.net:1143"_qs);
    EXPECT_EQ(second->account.password, u"second"_qs);
    EXPECT_TRUE(second->upgradeRequired);
    // Two listings and two secret requests for one account show that nothing is cached between
    // logins.
    EXPECT_EQ(desktop.listings, 2);
    EXPECT_EQ(desktop.secretsAsked, QStringList({ u"account_1"_qs, u"account_1"_qs }));
}
