#include "oauth/TokenAccountRig.h"
#include "support/AuthorizationServer.h"
#include "support/Dovecot.h"
#include "support/MainWindowFixture.h"
#include "support/StandInBrowser.h"
#include "support/WaitUntil.h"

#include "app/AccessTokens.h"
#include "app/PushWatch.h"
#include "mail/ServerAddress.h"
#include "platform/accounts/OAuthSignIn.h"

#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The program's own sign-in with a provider, end to end and offline: a scripted authorization
// server, a stand-in browser that the shell hands the sign-in page to, the program's listener on
// 127.0.0.1; then the mail check and the push watch with the tokens it renews, against Dovecot's
// oauth2 passdb.

using namespace std::chrono_literals;
using Provider = ProviderSignIn::Provider;
using Play = StandInBrowser::Play;

namespace {

const QByteArray SigningKey = "the key of the provider's test server";
const QString Anna = u"anna@example.org"_qs;
const QString ClientId = u"tarvemo-test"_qs;
const QString Expired = u"autorisation expirée ou refusée : reconnectez le compte"_qs;
const QString NoClientId = u"cette version du programme n'a pas d'identifiant pour cette "
                           "connexion : choisissez un compte en ligne du bureau ou une commande"_qs;
const QString SignedInPage
    = u"Connexion réussie : vous pouvez fermer cette page et revenir à Tarvemo.\n"_qs;

QString failedPage(const QString &reason)
{
    return u"La connexion n'a pas abouti : %1. Vous pouvez fermer cette page.\n"_qs.arg(reason);
}

OAuthSignIn::Client clientOf(const AuthorizationServer &server)
{
    OAuthSignIn::Client client = OAuthSignIn::builtInClient(Provider::Microsoft);
    client.id = ClientId;
    client.authorize = server.authorizeUrl();
    client.token = server.tokenUrl();
    return client;
}

// The program's sign-in against the scripted server, the browser playing as told.
struct SignInRig
{
    explicit SignInRig(std::chrono::milliseconds limit = OAuthSignIn::SignInLimit)
        : signIn(shell, { { Provider::Microsoft, clientOf(server) } }, limit)
    {
        shell.browser = [this](const QUrl &url) { browser.open(url); };
    }

    std::optional<ProviderSignIn::SignedIn> signInNow()
    {
        QObject context;
        std::optional<ProviderSignIn::SignedIn> result;
        signIn.signIn(Provider::Microsoft, &context,
            [&](const ProviderSignIn::SignedIn &signedIn) { result = signedIn; });
        EXPECT_FALSE(result) << "answered from the event loop";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 1000));
        return result;
    }

    std::optional<ProviderSignIn::Renewed> renewNow(const QString &refreshToken)
    {
        QObject context;
        std::optional<ProviderSignIn::Renewed> result;
        signIn.renew(Provider::Microsoft, refreshToken, &context,
            [&](const ProviderSignIn::Renewed &renewed) { result = renewed; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 1000));
        return result;
    }

    AuthorizationServer server { { ClientId, Anna, SigningKey } };
    ShellRecorder shell;
    StandInBrowser browser;
    OAuthSignIn signIn;
};

// Signing in

TEST(ProviderSignIn, SignsInWithTheVerifierAndGetsTheAddressAndARenewalToken)
{
    SignInRig rig;

    const std::optional<ProviderSignIn::SignedIn> result = rig.signInNow();

    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure.toStdString(), "");
    EXPECT_TRUE(rig.server.refusals.isEmpty()) << rig.server.refusals.join(u", "_qs).toStdString();
    EXPECT_EQ(result->address, Anna);
    ASSERT_EQ(rig.server.refreshTokens.size(), 1);
    EXPECT_EQ(result->refreshToken, rig.server.refreshTokens.front());
    EXPECT_EQ(rig.server.codesExchanged, 1);
    EXPECT_TRUE(waitUntil([&] { return rig.browser.finished; }));
    EXPECT_EQ(rig.browser.page, SignedInPage);
    // The browser came back to the listener on the loopback address the page named.
    ASSERT_EQ(rig.browser.visited.size(), 2);
    const QUrl back = rig.browser.visited.at(1);
    EXPECT_EQ(back.scheme(), u"http"_qs);
    EXPECT_EQ(back.host(), u"127.0.0.1"_qs);
    EXPECT_EQ(back.path(), u"/"_qs);
    EXPECT_NE(back.port(), rig.server.tokenUrl().port());
}

TEST(ProviderSignIn, SignInPageAsksForACodeWithAFreshS256ChallengeAndState)
{
    SignInRig rig;
    rig.browser.play = Play::GivesUp;
    QObject context;
    for (int i = 0; i < 2; ++i)
        rig.signIn.signIn(Provider::Microsoft, &context, [](const ProviderSignIn::SignedIn &) {});
    ASSERT_TRUE(waitUntil([&] { return rig.shell.openedUrls.size() == 2; }));

    const QUrlQuery first(rig.shell.openedUrls.at(0));
    const QUrlQuery second(rig.shell.openedUrls.at(1));
    const auto value = [](const QUrlQuery &query, const QString &name) {
        return query.queryItemValue(name, QUrl::FullyDecoded);
    };
    EXPECT_EQ(value(first, u"response_type"_qs), u"code"_qs);
    EXPECT_EQ(value(first, u"client_id"_qs), ClientId);
    EXPECT_EQ(value(first, u"code_challenge_method"_qs), u"S256"_qs);
    EXPECT_EQ(value(first, u"scope"_qs), OAuthSignIn::builtInClient(Provider::Microsoft).scope);
    // SHA-256 in base64url without padding: 43 characters.
    EXPECT_EQ(value(first, u"code_challenge"_qs).size(), 43);
    EXPECT_GE(value(first, u"state"_qs).size(), 43);
    EXPECT_NE(value(first, u"code_challenge"_qs), value(second, u"code_challenge"_qs));
    EXPECT_NE(value(first, u"state"_qs), value(second, u"state"_qs));
    EXPECT_NE(value(first, u"redirect_uri"_qs), value(second, u"redirect_uri"_qs));
}

// Each way a sign-in ends without an account: the reason for the window, the sentence for the
// browser, and nothing exchanged that should not be.
struct Ending
{
    const char *name;
    Play play;
    bool denies;
    QString failure;
    QStringList refusals = {}; // what the server refused, and why
    // Short only where the sign-in is to run out of time.
    std::chrono::milliseconds limit = OAuthSignIn::SignInLimit;
};

void PrintTo(const Ending &ending, std::ostream *out)
{
    *out << ending.name;
}

class SignInEnding : public ::testing::TestWithParam<Ending>
{
};

TEST_P(SignInEnding, EndsWithItsReason)
{
    const Ending &expected = GetParam();
    SignInRig rig(expected.limit);
    rig.browser.play = expected.play;
    rig.server.denies = expected.denies;

    const std::optional<ProviderSignIn::SignedIn> result = rig.signInNow();

    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure.toStdString(), expected.failure.toStdString());
    EXPECT_TRUE(result->refreshToken.isEmpty());
    EXPECT_TRUE(result->address.isEmpty());
    EXPECT_EQ(rig.server.refusals, expected.refusals);
    EXPECT_EQ(rig.server.codesExchanged, 0);
    if (expected.play != Play::GivesUp) {
        EXPECT_TRUE(waitUntil([&] { return rig.browser.finished; }));
        EXPECT_EQ(rig.browser.page, failedPage(expected.failure));
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SignInEnding,
    ::testing::Values(
        // A page that sends the browser to the listener with its own code: the state tells it
        // apart, and its code goes nowhere.
        Ending { "forged_answer", Play::ForgedAnswer, false,
            u"la réponse reçue par le navigateur ne vient pas de cette connexion"_qs },
        // A code asked for with another challenge is worthless with the program's verifier.
        Ending { "other_challenge", Play::OtherChallenge, false,
            u"le serveur d'autorisation a refusé le code de connexion (invalid_grant)"_qs,
            { u"verifier does not match the challenge"_qs } },
        Ending { "access_denied", Play::SignIn, true,
            u"la connexion a été refusée dans le navigateur"_qs },
        Ending { "abandoned", Play::GivesUp, false,
            u"la connexion dans le navigateur n'a pas abouti à temps"_qs, {}, 300ms }),
    [](const ::testing::TestParamInfo<Ending> &row) { return std::string(row.param.name); });

// Another request to the listener meanwhile (the browser's icon, a page typed by hand) is
// turned away and the sign-in goes on.
TEST(ProviderSignIn, OtherPagesOfTheListenerAreTurnedAway)
{
    SignInRig rig;
    StandInBrowser other;
    rig.shell.browser = [&](const QUrl &url) {
        const QUrlQuery query(url);
        QUrl icon(query.queryItemValue(u"redirect_uri"_qs, QUrl::FullyDecoded));
        icon.setPath(u"/favicon.ico"_qs);
        other.open(icon);
        QTimer::singleShot(100, &rig.browser, [&rig, url] { rig.browser.open(url); });
    };

    const std::optional<ProviderSignIn::SignedIn> result = rig.signInNow();

    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure.toStdString(), "");
    EXPECT_TRUE(waitUntil([&] { return other.finished; }));
    EXPECT_EQ(other.page, u"Page inconnue.\n"_qs);
}

// Which builds and servers may be used at all.
struct Availability
{
    const char *name;
    QString clientId;
    QUrl token;
    QString reason; // empty when available
};

void PrintTo(const Availability &availability, std::ostream *out)
{
    *out << availability.name;
}

class SignInAvailability : public ::testing::TestWithParam<Availability>
{
};

TEST_P(SignInAvailability, NeedsAClientIdAndASafeServer)
{
    const Availability &expected = GetParam();
    ShellRecorder shell;
    OAuthSignIn::Client client = OAuthSignIn::builtInClient(Provider::Google);
    client.id = expected.clientId;
    client.token = expected.token;
    OAuthSignIn signIn(shell, { { Provider::Google, client } });

    EXPECT_EQ(signIn.isAvailable(Provider::Google), expected.reason.isEmpty());
    EXPECT_FALSE(signIn.isAvailable(Provider::Microsoft)) << "no client given for it";
    if (expected.reason.isEmpty())
        return;
    QObject context;
    std::optional<QString> signInFailure;
    std::optional<QString> renewalFailure;
    signIn.signIn(Provider::Google, &context,
        [&](const ProviderSignIn::SignedIn &result) { signInFailure = result.failure; });
    signIn.renew(Provider::Google, u"r"_qs, &context,
        [&](const ProviderSignIn::Renewed &result) { renewalFailure = result.failure; });
    ASSERT_TRUE(waitUntil([&] { return signInFailure && renewalFailure; }));
    EXPECT_EQ(*signInFailure, expected.reason);
    EXPECT_EQ(*renewalFailure, expected.reason);
    EXPECT_TRUE(shell.openedUrls.isEmpty()) << "no page opened";
}

const QString UnsafeServer = u"l'adresse du serveur d'autorisation n'est pas sûre : elle doit "
                             "commencer par https://"_qs;

INSTANTIATE_TEST_SUITE_P(Builds, SignInAvailability,
    ::testing::Values(
        Availability { "with_id", u"id"_qs, QUrl(u"https://oauth2.googleapis.com/token"_qs), {} },
        Availability { "loopback_server", u"id"_qs, QUrl(u"http://127.0.0.1:8080/token"_qs), {} },
        Availability {
            "no_client_id", {}, QUrl(u"https://oauth2.googleapis.com/token"_qs), NoClientId },
        Availability {
            "plain_http_elsewhere", u"id"_qs, QUrl(u"http://example.org/token"_qs), UnsafeServer },
        Availability { "plain_http_by_name", u"id"_qs, QUrl(u"http://localhost:8080/token"_qs),
            UnsafeServer }),
    [](const ::testing::TestParamInfo<Availability> &row) { return std::string(row.param.name); });

TEST(ProviderSignIn, BuiltInServersAreTheProviders)
{
    const OAuthSignIn::Client microsoft = OAuthSignIn::builtInClient(Provider::Microsoft);
    EXPECT_EQ(microsoft.authorize.toString(),
        u"https://login.microsoftonline.com/common/oauth2/v2.0/authorize"_qs);
    EXPECT_EQ(microsoft.token.toString(),
        u"https://login.microsoftonline.com/common/oauth2/v2.0/token"_qs);
    EXPECT_EQ(microsoft.scope,
        u"https://outlook.office.com/IMAP.AccessAsUser.All "
        "https://outlook.office.com/POP.AccessAsUser.All offline_access openid email"_qs);
    const OAuthSignIn::Client google = OAuthSignIn::builtInClient(Provider::Google);
    EXPECT_EQ(google.authorize.toString(), u"https://accounts.google.com/o/oauth2/v2/auth"_qs);
    EXPECT_EQ(google.token.toString(), u"https://oauth2.googleapis.com/token"_qs);
    EXPECT_EQ(google.scope, u"https://mail.google.com/ openid email"_qs);
}

// Renewing

TEST(ProviderRenewal, GivesTheTokenItsLifetimeAndAReplacedRenewalToken)
{
    SignInRig rig;
    rig.server.lifetime = 1234s;
    rig.server.rotates = true;
    const std::optional<ProviderSignIn::SignedIn> signedIn = rig.signInNow();
    ASSERT_TRUE(signedIn && signedIn->failure.isEmpty());

    const std::optional<ProviderSignIn::Renewed> renewed = rig.renewNow(signedIn->refreshToken);

    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->failure, QString());
    EXPECT_FALSE(renewed->accessToken.isEmpty());
    EXPECT_EQ(renewed->lifetime, 1234s);
    ASSERT_EQ(rig.server.refreshTokens.size(), 2);
    EXPECT_EQ(renewed->refreshToken, rig.server.refreshTokens.at(1));
    // The replaced one is refused from then on.
    const std::optional<ProviderSignIn::Renewed> again = rig.renewNow(signedIn->refreshToken);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->failure, Expired);
    EXPECT_TRUE(again->accessToken.isEmpty());
}

TEST(ProviderRenewal, KeptRenewalTokenIsNotReportedAsReplaced)
{
    SignInRig rig;
    const std::optional<ProviderSignIn::SignedIn> signedIn = rig.signInNow();
    ASSERT_TRUE(signedIn && signedIn->failure.isEmpty());

    const std::optional<ProviderSignIn::Renewed> renewed = rig.renewNow(signedIn->refreshToken);

    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->failure, QString());
    EXPECT_TRUE(renewed->refreshToken.isEmpty());
    EXPECT_EQ(rig.server.renewals, 1);
}

// The mail check and the push watch

QList<QByteArray> twoMessages()
{
    return { "From: Bob <bob@example.org>\r\nSubject: Un\r\n\r\nBody\r\n",
        "From: Carla <carla@example.org>\r\nSubject: Deux\r\n\r\nBody\r\n" };
}

// One Dovecot for the program, with IMAP, POP3 and TLS, taking the scripted server's tokens.
Dovecot &dovecot()
{
    static std::unique_ptr<Dovecot> running;
    if (running)
        return *running;
    running = std::make_unique<Dovecot>(tokenServerOptions(SigningKey));
    const bool ready = running->addUser(Anna, u"unused"_qs, twoMessages()) && running->start();
    EXPECT_TRUE(ready) << running->error().toStdString();
    return *running;
}

// Account 1 signed in through the scripted provider in the browser, checked against Dovecot;
// the check renews its tokens through the real sign-in.
class ProviderAccountCheck : public TokenAccountRig
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dovecot().error().isEmpty()) << dovecot().error().toStdString();
        trustServer(dovecot());
        fake.providerSignIn.through = &rig.signIn;
    }

    // Signs in as the settings window would have it, and keeps the account in the settings.
    void signInAccount(const QString &serverField)
    {
        const std::optional<ProviderSignIn::SignedIn> signedIn = rig.signInNow();
        ASSERT_TRUE(signedIn && signedIn->failure.isEmpty());
        Configuration::Account &account = configuration.accounts.at(0);
        account = { u"Fournisseur"_qs, {}, {}, serverField, true };
        account.signIn = Configuration::SignIn::ProviderSignIn;
        account.provider = Configuration::Provider::Microsoft;
        account.refreshToken = signedIn->refreshToken;
        account.signedInAs = signedIn->address;
        configuration.save(store);
    }

    SignInRig rig;
};

class ProviderAccountWays : public ProviderAccountCheck,
                            public ::testing::WithParamInterface<TokenWay>
{
};

TEST_P(ProviderAccountWays, SignsInThenChecksWithARenewedToken)
{
    signInAccount(GetParam().address(dovecot()));

    const AccountStatus::LastCheck last = runCheck();

    EXPECT_FALSE(last.failed) << last.reason.toStdString();
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(lastNotice().total, 2);
    EXPECT_EQ(rig.server.renewals, 1);
    ASSERT_EQ(fake.providerSignIn.renewalsAsked.size(), 1);
    EXPECT_EQ(fake.providerSignIn.renewalsAsked.front().second, rig.server.refreshTokens.front());
}

INSTANTIATE_TEST_SUITE_P(Dovecot, ProviderAccountWays, tokenWays(), tokenWayName);

// A token serves the logins that follow while it has more than the margin left; one that ends
// within it, or whose lifetime the server did not give, is renewed before the next login.
struct Freshness
{
    const char *name;
    std::chrono::seconds lifetime;
    int renewals; // after two checks
};

void PrintTo(const Freshness &freshness, std::ostream *out)
{
    *out << freshness.name;
}

class ProviderTokenFreshness : public ProviderAccountCheck,
                               public ::testing::WithParamInterface<Freshness>
{
};

TEST_P(ProviderTokenFreshness, RenewsOnlyATokenAboutToExpire)
{
    rig.server.lifetime = GetParam().lifetime;
    signInAccount(dovecot().imapsAddress());

    for (int i = 0; i < 2; ++i) {
        const AccountStatus::LastCheck last = runCheck();
        EXPECT_FALSE(last.failed) << last.reason.toStdString();
        EXPECT_EQ(last.count, 2);
    }
    EXPECT_EQ(rig.server.renewals, GetParam().renewals);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, ProviderTokenFreshness,
    ::testing::Values(Freshness { "an_hour", 3600s, 1 },
        Freshness { "within_the_margin", AccessTokens::RenewalMargin - 1s, 2 },
        Freshness { "unknown", 0s, 2 }),
    [](const ::testing::TestParamInfo<Freshness> &row) { return std::string(row.param.name); });

// A token already expired at Dovecot would be refused there: the check renews it first.
TEST_F(ProviderAccountCheck, ExpiredTokenIsRenewedBeforeTheLogin)
{
    rig.server.lifetime = 1s;
    signInAccount(dovecot().imapsAddress());
    ASSERT_FALSE(runCheck().failed);
    QTest::qWait(2100);

    const AccountStatus::LastCheck last = runCheck();

    EXPECT_FALSE(last.failed) << last.reason.toStdString();
    EXPECT_EQ(rig.server.renewals, 2);
}

TEST_F(ProviderAccountCheck, RefusedRenewalFailsTheAccountWithinOneCheck)
{
    signInAccount(dovecot().imapsAddress());
    rig.server.refusesRenewals = true;

    const AccountStatus::LastCheck last = runCheck();

    EXPECT_TRUE(last.failed);
    EXPECT_EQ(last.reason, Expired);
    EXPECT_EQ(lastNotice().checkFailure, AccountStatus::EveryAccountFailed);
    EXPECT_EQ(rig.server.refusals, QStringList { u"renewals refused"_qs });
}

// A renewal token the provider replaced is kept at once, protected, as the main window keeps
// it; the next renewal, which only the new one passes, goes through.
TEST_F(ProviderAccountCheck, ReplacedRenewalTokenIsSavedProtected)
{
    rig.server.rotates = true;
    rig.server.lifetime = 0s;
    signInAccount(dovecot().imapsAddress());
    QObject::connect(&check.accessTokens(), &AccessTokens::refreshTokenReplaced,
        [this](const QString &replaced, const QString &replacement) {
            EXPECT_TRUE(
                keepReplacedRefreshToken(configuration, store, replaced, replacement).isEmpty());
        });

    ASSERT_FALSE(runCheck().failed);

    ASSERT_EQ(rig.server.refreshTokens.size(), 2);
    const QString replacement = rig.server.refreshTokens.at(1);
    EXPECT_EQ(configuration.account(1).refreshToken, replacement);
    const QString stored = fake.settingsFile.read(u"JetonRenouvellement1"_qs).text;
    EXPECT_FALSE(SettingsStore::unscramble(stored).contains(replacement.toUtf8()))
        << "kept in clear";
    Configuration reloaded;
    ASSERT_TRUE(reloaded.load(store));
    EXPECT_EQ(reloaded.account(1).refreshToken, replacement);

    const AccountStatus::LastCheck second = runCheck();
    EXPECT_FALSE(second.failed) << second.reason.toStdString();
    EXPECT_EQ(rig.server.renewals, 2);
    EXPECT_TRUE(rig.server.refusals.isEmpty()) << rig.server.refusals.join(u", "_qs).toStdString();
}

// The push connection logs in with a renewed token too, sharing what the check renewed.
TEST_F(ProviderAccountCheck, PushConnectionLogsInWithTheRenewedToken)
{
    signInAccount(dovecot().imapsAddress());
    ASSERT_FALSE(runCheck().failed);
    PushWatch push(known);
    push.useTokensFrom(check.accessTokens());

    push.watch({ mailAccount(configuration, 1) });

    EXPECT_TRUE(waitUntil([&] { return push.watchingCount() == 1; }));
    EXPECT_EQ(rig.server.renewals, 1) << "the check's token, still fresh, served";
    push.stop();
}

// The main window

// The main window keeps a renewal token that the provider replaced during a check at once,
// protected, and without a box that would hold the check; one it cannot store is told by a box
// that holds nothing up.
class ProviderMainWindow : public MainWindowFixture
{
protected:
    // Account 1 signed in with Microsoft as Anna, on a server that is not there: the renewal
    // comes before the login, whatever becomes of it.
    void startWithProviderAccount()
    {
        storeWatchedAccount(u"imaps://127.0.0.1:1"_qs,
            { { u"Connexion1"_qs, u"microsoft"_qs }, { u"JetonRenouvellement1"_qs, u"R1"_qs },
                { u"ConnecteEnTantQue1"_qs, Anna } });
        fake.providerSignIn.renewals = { { u"tok"_qs, 3600s, u"R2"_qs, {} } };
        start();
        form().schedule().suspendChecks();
        fake.settingsFile.writes.clear(); // the check's alone
    }

    void periodicCheck()
    {
        form().schedule().Timer1Timer();
        finishCheck();
    }
};

TEST_F(ProviderMainWindow, KeepsTheReplacedRenewalToken)
{
    startWithProviderAccount();

    periodicCheck();

    const QList<QPair<Provider, QString>> asked { { Provider::Microsoft, u"R1"_qs } };
    EXPECT_EQ(fake.providerSignIn.renewalsAsked, asked);
    EXPECT_EQ(form().configuration().account(1).refreshToken, u"R2"_qs);
    EXPECT_EQ(store.ReadSetting(u"JetonRenouvellement1"_qs), u"R2"_qs);
    const QString stored = fake.settingsFile.read(u"JetonRenouvellement1"_qs).text;
    EXPECT_FALSE(SettingsStore::unscramble(stored).contains("R2")) << "kept in clear";
    EXPECT_EQ(fake.settingsFile.writtenNames(), QStringList { u"JetonRenouvellement1"_qs });
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    EXPECT_TRUE(fake.prompts.notified.isEmpty());
}

TEST_F(ProviderMainWindow, TellsARenewalTokenItCannotKeep)
{
    startWithProviderAccount();
    fake.removeSettingsFile();

    periodicCheck();

    EXPECT_EQ(form().configuration().account(1).refreshToken, u"R2"_qs);
    EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "no box holds the check";
    const QList<PromptRecorder::Shown> told { { Prompts::Kind::Warning,
        u"Impossible d'enregistrer le nouveau jeton de renouvellement du compte « Maison » : au "
        "prochain démarrage, il faudra peut-être le reconnecter."_qs } };
    EXPECT_EQ(fake.prompts.notified, told);
}

} // namespace
