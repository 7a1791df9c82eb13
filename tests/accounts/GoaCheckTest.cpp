/*
 * Runs GNOME Online Accounts on a private session bus, with a Dovecot server standing in for the
 * provider's mail host. It exercises GnomeOnlineAccounts, the mail check and PushWatch against
 * them. A single World, built on first use, creates a certificate the system trusts and starts
 * Dovecot with token checking under SigningKey. It then starts the desktop with six accounts, each
 * set up for one outcome, and error records the first step that failed. The fixtures assert that
 * error is empty and wait until the daemon has flagged account_3. The awaited helper turns
 * callback interfaces into optional results by running the event loop.
 */
#include "GoaDesktop.h"

#include "mailcheck/MailCheckRig.h"
#include "support/AccessTokens.h"
#include "support/Dovecot.h"
#include "support/PeerCertificates.h"
#include "support/WaitUntil.h"

#include "app/AccessTokens.h"
#include "app/PushWatch.h"
#include "platform/accounts/GnomeOnlineAccounts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The desktop's online accounts for real: GNOME's accounts daemon and keyring on a private
// session bus, in a network of the test's own where Google's mail server is a Dovecot that checks
// the access tokens offline. The check and the push watch sign in with what the daemon gives,
// and tell why when it gives nothing.

using namespace std::chrono_literals;

namespace {

// The same key is given to Dovecot and to tokenFor. A token signed with any other key, as for
// account_2, is refused by the server.
const QByteArray SigningKey = "a key shared with Google's token service";
const QString signInAgain = u"le compte en ligne du bureau demande une nouvelle connexion"_qs;
const QString noDaemon = u"le service des comptes en ligne du bureau est absent"_qs;
const QString gone = u"compte en ligne du bureau introuvable"_qs;
const QString refused = u"autorisation expirée ou refusée : reconnectez le compte"_qs;
const QString evaPassword = u"eva-imap-password"_qs;

// Issued ten minutes ago for an hour, as a token service issues them: the claims say so.
QString tokenFor(const QString &login, const QByteArray &key = SigningKey)
{
    // The expiry is now plus 3000 seconds, that is 50 minutes: an hour-long token issued ten
    // minutes ago.
    return signedToken(
        { login, Dovecot::TokenIssuer, QDateTime::currentDateTimeUtc().addSecs(3000) }, key);
}

// What the daemon keeps of a Google sign-in. Without a renewal token it hands out the access
// token it holds; with one, it renews the token first, over the network.
QString googleCredentials(const QString &accessToken, bool renewable = false)
{
    // The renewal entry is added only for a renewable account. The access token expires 3600
    // seconds from now either way.
    const QString renewal = renewable ? u", 'refresh_token': <'1//renewal'>"_qs : QString();
    return u"{'access_token': <'%1'>, 'access_token_expires_at': <int64 %2>%3}"_qs.arg(accessToken)
        .arg(QDateTime::currentSecsSinceEpoch() + 3600)
        .arg(renewal);
}

GoaDesktop::Account google(const QString &id, const QString &address, const QString &credentials,
    const QString &mail = u"MailEnabled=true"_qs)
{
    // A Google-provider account whose single mail setting defaults to mail being on.
    return { id, u"google"_qs, address, { mail }, credentials };
}

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    // A minimal message with CRLF line ends and a fixed Date header, enough for the server to
    // store it and the check to read its sender and subject.
    return "From: " + from + "\r\nSubject: " + subject
        + "\r\nDate: Mon, 3 Jun 2024 09:00:00 +0200\r\n\r\nBonjour\r\n";
}

// The sender in RFC 2047 encoded-word form. The notice test expects it shown decoded.
const QByteArray zoe = "=?UTF-8?Q?Zo=C3=A9_Martin?= <zoe@example.org>";

// Everything the tests share, started once: it takes seconds.
struct World
{
    World()
    {
        // A validity range that covers any plausible clock, so the certificate never counts as
        // expired or not yet valid.
        const QString ever = u"20200101000000Z"_qs;
        const QString never = u"20991231000000Z"_qs;
        const PeerCertificates::Peer gmail = certificates.make(
            u"DNS:imap.gmail.com"_qs, ever, never, PeerCertificates::testAuthority(u"trusted"_qs));
        // Token logins go over TLS to the provider's host name, so without a trusted certificate
        // for it nothing below could pass. World stops here and records why.
        if (gmail.certificate.isNull() || !PeerCertificates::systemTrustsTestAuthority()) {
            error = u"no certificate for imap.gmail.com that the system trusts: "_qs
                + certificates.error();
            return;
        }
        Dovecot::Options options;
        options.tls = true;
        options.certificateFile = gmail.certificateFile;
        options.keyFile = gmail.keyFile;
        options.imap = true;
        options.tokenMechanisms = { u"xoauth2"_qs, u"oauthbearer"_qs };
        options.tokenKey = SigningKey;
        // The standard IMAPS port, so an imaps URL without a port reaches this server.
        options.imapTlsPort = 993;
        server = std::make_unique<Dovecot>(options);
        // The token users' passwords are not their tokens, so a successful login for them proves
        // that the token path was used. The password user starts with two messages.
        const bool started = server->addUser(u"anna"_qs, u"not-her-token"_qs)
            && server->addUser(u"bert"_qs, u"not-his-token"_qs)
            && server->addUser(u"eva"_qs, evaPassword,
                { message("a@example.org", "A"), message("b@example.org", "B") })
            && server->start();
        if (!started) {
            error = server->error();
            return;
        }
        // The desktop starts only after the server, because account_6's host includes the server's
        // port.
        startDesktop();
    }

    void startDesktop()
    {
        desktop = std::make_unique<GoaDesktop>(QList<GoaDesktop::Account> {
            google(u"account_1"_qs, u"anna"_qs, googleCredentials(annaToken)),
            // Signed by someone else: the server turns it down.
            google(u"account_2"_qs, u"bert"_qs,
                googleCredentials(tokenFor(u"bert"_qs, "another key"))),
            // Nothing in the keyring: the daemon wants the user to sign in again.
            google(u"account_3"_qs, u"carl"_qs, {}),
            // Its renewal needs Google, out of reach.
            google(u"account_4"_qs, u"dora"_qs, googleCredentials(tokenFor(u"dora"_qs), true)),
            google(u"account_5"_qs, u"eric"_qs, googleCredentials(tokenFor(u"eric"_qs)),
                u"MailEnabled=false"_qs),
            { u"account_6"_qs, u"imap_smtp"_qs, u"eva"_qs,
                { u"Enabled=true"_qs, u"EmailAddress=eva@example.org"_qs, u"Name=Eva"_qs,
                    u"ImapHost=imap.gmail.com:%1"_qs.arg(server->imapPort()),
                    u"ImapUserName=eva"_qs, u"ImapUseSsl=false"_qs, u"ImapUseTls=true"_qs,
                    u"ImapAcceptSslErrors=false"_qs, u"SmtpHost=smtp.example.org"_qs,
                    u"SmtpUserName=eva"_qs, u"SmtpUseAuth=true"_qs, u"SmtpAuthLogin=false"_qs,
                    u"SmtpAuthPlain=true"_qs, u"SmtpUseSsl=false"_qs, u"SmtpUseTls=true"_qs,
                    u"SmtpAcceptSslErrors=false"_qs },
                u"{'imap-password': <'%1'>, 'smtp-password': <'smtp'>}"_qs.arg(evaPassword) },
        });
        // accounts is created only when the desktop started. Fixtures check error before
        // dereferencing it.
        error = desktop->error();
        if (error.isEmpty())
            accounts = std::make_unique<GnomeOnlineAccounts>(desktop->connection());
    }

    // Declared before the other members and initialised before the constructor body runs, so
    // startDesktop can put it in account_1's credentials.
    const QString annaToken = tokenFor(u"anna"_qs);
    PeerCertificates certificates;
    std::unique_ptr<Dovecot> server;
    std::unique_ptr<GoaDesktop> desktop;
    std::unique_ptr<GnomeOnlineAccounts> accounts;
    QString error;
};

World &world()
{
    // A function-local static: built on the first call, shared by every test after that, and
    // destroyed at program exit.
    static World shared;
    return shared;
}

// The one answer of a call that answers from the event loop: call(context, answer) sets it.
template <typename Answer, typename Call> std::optional<Answer> awaited(Call call)
{
    // The answer stays empty if nothing arrives within 3000 ms. The EXPECT then fails, and the
    // caller gets the empty optional.
    QObject context;
    std::optional<Answer> answer;
    call(&context, answer);
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 3000));
    return answer;
}

using Listing = std::pair<QList<OnlineAccounts::MailAccount>, QString>;

// The accounts and the failure.
std::optional<Listing> listed(OnlineAccounts &accounts)
{
    return awaited<Listing>([&](QObject *context, std::optional<Listing> &answer) {
        accounts.listMailAccounts(context, [&answer](const auto &found, const QString &failure) {
            answer = { found, failure };
        });
    });
}

// The secret and the failure.
std::pair<QString, QString> secretOf(OnlineAccounts &accounts, const QString &id)
{
    using Secret = std::pair<QString, QString>;
    return awaited<Secret>([&](QObject *context, std::optional<Secret> &answer) {
        accounts.secret(id, context, [&answer](const QString &secret, const QString &failure) {
            answer = { secret, failure };
        });
    }).value_or(Secret {});
}

// The daemon looks at each account's credentials a moment after it starts.
bool attentionSettled()
{
    // Polls the listing until account_3 carries an attention message. Each poll is itself an
    // awaited call.
    return waitUntil([] {
        const auto accounts = listed(*world().accounts);
        return accounts && std::ranges::any_of(accounts->first, [](const auto &account) {
            return account.id == u"account_3"_qs && !account.attentionNeeded.isEmpty();
        });
    });
}

class DesktopAccounts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside SetUp ends the test before its body runs, so a broken World is reported
        // once with its reason.
        ASSERT_TRUE(world().error.isEmpty()) << world().error.toStdString();
        ASSERT_TRUE(attentionSettled()) << "the daemon never flagged the account it holds "
                                           "nothing for";
    }
};

// The mail check with the desktop's accounts as they are.
class DesktopAccountCheck : public MailCheckRig
{
protected:
    // The default argument is evaluated at each construction, so the first such fixture builds the
    // World.
    explicit DesktopAccountCheck(OnlineAccounts *accounts = world().accounts.get())
        : MailCheckRig(accounts)
    { }

    void SetUp() override
    {
        ASSERT_TRUE(world().error.isEmpty()) << world().error.toStdString();
        ASSERT_TRUE(attentionSettled());
    }

    void useDesktopAccounts(const QStringList &ids)
    {
        for (int i = 0; i < ids.size(); ++i) {
            Configuration::Account &account = configuration.accounts.at(i);
            // Each slot gets a name of "Compte" plus its number from 1, empty server, login and
            // password, and is enabled.
            account = { u"Compte %1"_qs.arg(i + 1), {}, {}, {}, true };
            account.signIn = Configuration::SignIn::DesktopAccount;
            account.desktopAccount = ids[i];
        }
    }

    bool runCheck()
    {
        // The flag is shared with the callback instead of being a local captured by reference. A
        // callback that arrives after the wait has timed out then still writes to live memory.
        auto completed = std::make_shared<std::optional<bool>>();
        EXPECT_TRUE(check.start(CheckOrigin::ByHand, [completed](bool ok) { *completed = ok; }));
        EXPECT_TRUE(waitUntil([&] { return completed->has_value(); }, 3000));
        return completed->value_or(false);
    }
};

} // namespace

TEST_F(DesktopAccounts, ListsTheAccountsThatReadMail)
{
    const auto listing = listed(*world().accounts);
    ASSERT_TRUE(listing);
    const auto &[accounts, failure] = *listing;
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    QStringList ids;
    for (const auto &account : accounts)
        ids.append(account.id);
    // account_5 has its mail turned off.
    EXPECT_EQ(ids,
        QStringList({ u"account_1"_qs, u"account_2"_qs, u"account_3"_qs, u"account_4"_qs,
            u"account_6"_qs }));
    // An ASSERT, because the lines below index up to position 4.
    ASSERT_EQ(accounts.size(), 5);
    const OnlineAccounts::MailAccount &gmail = accounts.at(0);
    EXPECT_EQ(gmail.provider, u"Google"_qs);
    EXPECT_EQ(gmail.address, u"anna"_qs);
    EXPECT_EQ(gmail.imapHost, u"imap.gmail.com"_qs);
    EXPECT_EQ(gmail.imapUserName, u"anna"_qs);
    EXPECT_TRUE(gmail.useSsl);
    EXPECT_TRUE(gmail.signsInWithToken);
    EXPECT_TRUE(gmail.attentionNeeded.isEmpty());
    EXPECT_EQ(accounts.at(2).attentionNeeded, signInAgain);
    const OnlineAccounts::MailAccount &own = accounts.at(4);
    EXPECT_EQ(own.address, u"eva@example.org"_qs);
    EXPECT_EQ(own.imapHost, u"imap.gmail.com:%1"_qs.arg(world().server->imapPort()));
    EXPECT_EQ(own.imapUserName, u"eva"_qs);
    EXPECT_FALSE(own.useSsl);
    EXPECT_TRUE(own.useTls);
    EXPECT_FALSE(own.signsInWithToken);
}

TEST_F(DesktopAccounts, GivesEachAccountsSecretOrWhyNot)
{
    struct Case
    {
        QString id;
        QString secret;
        QString failure;
    };
    const QList<Case> cases {
        { u"account_1"_qs, world().annaToken, {} },
        { u"account_3"_qs, {}, signInAgain },
        { u"account_5"_qs, {}, gone },
        { u"account_9"_qs, {}, gone },
    };
    for (const Case &c : cases) {
        const auto [secret, failure] = secretOf(*world().accounts, c.id);
        EXPECT_EQ(failure, c.failure) << c.id.toStdString();
        EXPECT_EQ(secret, c.secret) << c.id.toStdString();
    }
    // The renewal fails: the daemon's own words say why.
    const auto [secret, failure] = secretOf(*world().accounts, u"account_4"_qs);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_TRUE(failure.startsWith(
        u"le service des comptes en ligne du bureau a échoué : « Failed to refresh access token"_qs))
        << failure.toStdString();
}

// A Google account signs in with the token the desktop holds, over TLS to imap.gmail.com; what
// it finds reaches the notice.
TEST_F(DesktopAccountCheck, GoogleAccountSignsInWithTheDesktopsToken)
{
    // Adds one message for the token user, so the check should count exactly one.
    ASSERT_TRUE(world().server->addUser(
        u"anna"_qs, u"not-her-token"_qs, { message(zoe, "=?UTF-8?Q?R=C3=A9union?=") }));
    useDesktopAccounts({ u"account_1"_qs });
    ASSERT_TRUE(runCheck());
    const AccountStatus::LastCheck &last = status.lastCheck(1);
    EXPECT_FALSE(last.failed) << last.reason.toStdString() << "\n"
                              << world().server->log().toStdString();
    EXPECT_EQ(last.count, 1);
    EXPECT_EQ(lastNotice().title, u"Vous avez 1 message"_qs);
    EXPECT_EQ(lastNotice().text,
        u"De : Zoé Martin\rPour : Compte 1\rSujet : Réunion\r\r"
        u"Cliquez sur cette bulle pour\rouvrir Courrier"_qs);
}

// Each account's failure is its own, within one check.
TEST_F(DesktopAccountCheck, EachFailureIsToldWithItsReason)
{
    struct Case
    {
        QStringList ids;
        QStringList reasons;
    };
    const QString renewal
        = u"le service des comptes en ligne du bureau a échoué : « Failed to refresh"_qs;
    // The first check holds three failures with different reasons. The second puts a missing
    // account before a working one, showing that one failure does not stop the next account.
    const QList<Case> cases {
        { { u"account_2"_qs, u"account_3"_qs, u"account_4"_qs },
            { refused, signInAgain, renewal } },
        { { u"account_5"_qs, u"account_1"_qs }, { gone, {} } },
    };
    for (const Case &c : cases) {
        // Cleared so that accounts from the previous case do not stay in later slots.
        configuration.accounts = {};
        useDesktopAccounts(c.ids);
        ASSERT_TRUE(runCheck());
        for (int number = 1; number <= c.ids.size(); ++number) {
            const AccountStatus::LastCheck &last = status.lastCheck(number);
            const QString &reason = c.reasons.at(number - 1);
            EXPECT_TRUE(last.done);
            EXPECT_EQ(last.failed, !reason.isEmpty()) << c.ids.at(number - 1).toStdString();
            // startsWith, because the renewal reason continues with the daemon's text. The
            // emptiness test is needed because every string starts with the empty string.
            EXPECT_TRUE(last.reason.startsWith(reason) && last.reason.isEmpty() == reason.isEmpty())
                << c.ids.at(number - 1).toStdString() << ": " << last.reason.toStdString();
        }
    }
}

// The push watch logs in with the desktop's token, and each login asks for it again.
TEST_F(DesktopAccounts, PushWatchSignsInThroughTheDesktop)
{
    Dovecot &server = *world().server;
    ASSERT_TRUE(server.addUser(u"anna"_qs, u"not-her-token"_qs, { message(zoe, "Avant") }));
    Configuration configuration;
    configuration.accounts.at(0) = { u"Gmail"_qs, {}, {}, {}, true };
    configuration.accounts.at(0).signIn = Configuration::SignIn::DesktopAccount;
    configuration.accounts.at(0).desktopAccount = u"account_1"_qs;
    const mail::Account account = mailAccount(configuration, 1);
    KnownServers known;
    ProgramOutputRecorder programs;
    ProviderSignInRecorder signIn;
    AccessTokens tokens(programs, signIn, *world().accounts);
    PushWatch push(known);
    push.useTokensFrom(tokens);
    QSignalSpy changed(&push, &PushWatch::inboxChanged);
    QSignalSpy checked(&push, &PushWatch::checked);

    push.watch({ account });
    // Waits until the watch is running before delivering, so the delivery is seen live rather than
    // at login.
    ASSERT_TRUE(waitUntil([&] { return push.watchingCount() == 1; }));
    ASSERT_TRUE(server.deliver(u"anna"_qs, message("c@example.org", "Pendant")));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(changed.first().at(0).value<mail::Account>(), account);

    push.checkAccount(account);
    ASSERT_TRUE(waitUntil([&] { return !checked.isEmpty(); }));
    // Two messages: the one present at login and the one delivered during the watch.
    EXPECT_EQ(checked.first().at(1).value<mail::Outcome>().count, 2);
    EXPECT_TRUE(programs.commandLines.isEmpty());
    push.stop();
}

namespace {

// The desktop without its accounts daemon, or without a session bus.
class WithoutAccountsDaemon : public DesktopAccountCheck
{
protected:
    WithoutAccountsDaemon()
        : DesktopAccountCheck(&accounts())
    { }

    // Overrides SetUp without calling the base, and the constructor passes its own accounts
    // object, so these tests never need the World.
    void SetUp() override { ASSERT_TRUE(bus().error().isEmpty()) << bus().error().toStdString(); }

    // A bus that starts nothing on demand: no daemon comes when its name is asked for.
    static PrivateBus &bus()
    {
        // A function-local static, so all tests in this fixture share one empty bus.
        static PrivateBus empty;
        return empty;
    }
    static GnomeOnlineAccounts &accounts()
    {
        static GnomeOnlineAccounts onEmptyBus { bus().connect(u"tarvemo-test-empty-bus"_qs) };
        return onEmptyBus;
    }
};

} // namespace

TEST_F(WithoutAccountsDaemon, SaysSoWithinTheCheck)
{
    const auto listing = listed(accounts());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->second, noDaemon);
    EXPECT_EQ(secretOf(accounts(), u"account_1"_qs), std::pair(QString(), noDaemon));

    useDesktopAccounts({ u"account_1"_qs });
    ASSERT_TRUE(runCheck());
    EXPECT_TRUE(status.lastCheck(1).failed);
    EXPECT_EQ(status.lastCheck(1).reason, noDaemon);
}

TEST_F(WithoutAccountsDaemon, NoSessionBus)
{
    // A connection name that was never opened gives a QDBusConnection that is not connected,
    // standing in for a desktop with no session bus.
    GnomeOnlineAccounts nowhere { QDBusConnection(u"no such bus"_qs) };
    const auto listing = listed(nowhere);
    ASSERT_TRUE(listing);
    EXPECT_EQ(
        listing->second, u"pas de bus de session pour joindre les comptes en ligne du bureau"_qs);
}
