#include "oauth/TokenAccountRig.h"
#include "support/AccessTokens.h"
#include "support/Dovecot.h"
#include "support/PeerCertificates.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include "app/PushWatch.h"
#include "mail/ServerAddress.h"
#include "platform/programs/ProgramOutput.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

// Access tokens that a program prints: the program run for its output, the mail check and the
// push watch that ask for a token before each login, and what the user reads when none comes.

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Steps = QList<ScriptedServer::Step>;
using Status = ProgramOutput::Result::Status;

namespace {

// Programs

struct ProgramCase
{
    const char *name;
    QString commandLine;
    Status status;
    QByteArray output {};
    QByteArray errorOutput {};
    int exitCode = 0;
};

void PrintTo(const ProgramCase &run, std::ostream *out)
{
    *out << run.name;
}

std::optional<ProgramOutput::Result> runFor(
    const QString &commandLine, std::chrono::milliseconds limit)
{
    ProcessOutput programs;
    QObject context;
    std::optional<ProgramOutput::Result> result;
    programs.run(commandLine, limit, &context, [&](const ProgramOutput::Result &r) { result = r; });
    // Reports come from the event loop, never from within run().
    EXPECT_FALSE(result);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 2000));
    return result;
}

class ProgramRun : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(ProgramRun, ReportsHowTheProgramEnded)
{
    const ProgramCase &expected = GetParam();
    const std::optional<ProgramOutput::Result> result = runFor(expected.commandLine, 2s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, expected.status);
    EXPECT_EQ(result->output, expected.output);
    EXPECT_EQ(result->errorOutput, expected.errorOutput);
    EXPECT_EQ(result->exitCode, expected.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramRun,
    ::testing::Values(
        ProgramCase { "prints", u"printf \"ya29.abc\\n\""_qs, Status::Printed, "ya29.abc\n" },
        // The words are split at spaces, double quotes grouping them, and nothing of a shell
        // happens: no variables, no second command.
        ProgramCase { "no_interpreter", u"printf \"%s|\" \"a b\" $HOME ; echo"_qs, Status::Printed,
            "a b|$HOME|;|echo|" },
        ProgramCase { "fails_with_its_words", u"sh -c \"echo 'compte inconnu' >&2; exit 3\""_qs,
            Status::Failed, {}, "compte inconnu\n", 3 },
        // What a failed program printed is no token.
        ProgramCase { "output_of_a_failure_dropped", u"sh -c \"echo ya29.abc; exit 1\""_qs,
            Status::Failed, {}, {}, 1 },
        ProgramCase { "missing_program", u"/nonexistent/token-helper"_qs, Status::NotStarted },
        ProgramCase { "empty_command", u"  "_qs, Status::NotStarted },
        ProgramCase { "killed_past_its_bound", u"sleep 30"_qs, Status::TimedOut },
        ProgramCase { "cut_off_when_it_prints_too_much", u"yes ya29.abc"_qs, Status::TooLong }),
    [](const ::testing::TestParamInfo<ProgramCase> &row) { return std::string(row.param.name); });

bool processExists(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// A run whose caller went away leaves no process behind and reports to nobody.
TEST(ProgramRunDropped, WithItsContextKillsTheProgram)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(u"pid"_qs);
    ProcessOutput programs;
    auto context = std::make_unique<QObject>();
    bool reported = false;
    programs.run(u"sh -c \"echo $$ > %1; exec sleep 30\""_qs.arg(pidFile), 60s, context.get(),
        [&](const ProgramOutput::Result &) { reported = true; });
    ASSERT_TRUE(waitUntil([&] { return QFile(pidFile).size() > 0; }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    ASSERT_TRUE(processExists(pid));

    context.reset();

    EXPECT_TRUE(waitUntil([&] { return !processExists(pid); }));
    QTest::qWait(50);
    EXPECT_FALSE(reported);
}

// The mail check

const QByteArray SigningKey = "the key of the test's authorization server";

QList<QByteArray> twoMessages()
{
    return { "From: Anna <anna@example.org>\r\nSubject: Un\r\n\r\nBody\r\n",
        "From: Bob <bob@example.org>\r\nSubject: Deux\r\n\r\nBody\r\n" };
}

// Accounts that sign in with a token that a command prints, against Dovecot's oauth2 passdb.
class TokenCommandCheck : public TokenAccountRig
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<Dovecot>(tokenServerOptions(SigningKey));
        const bool ready
            = server->addUser(u"anna"_qs, u"unused"_qs, twoMessages()) && server->start();
        startError = ready ? QString() : server->error();
    }

    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        trustServer(*server);
    }

    // Account 1 signs in with a token that this command prints.
    void setTokenAccount(const QString &serverField, const QString &command)
    {
        Configuration::Account &account = configuration.accounts.at(0);
        account = { u"Jetons"_qs, u"anna"_qs, {}, serverField, true };
        account.signIn = Configuration::SignIn::TokenCommand;
        account.tokenCommand = command;
    }

    // A command that prints this token from a file, as token helpers print theirs.
    QString printing(const QString &token)
    {
        const QString file = fake.makeFile(u"token"_qs, token.toUtf8() + '\n');
        return u"cat "_qs + file;
    }

    static inline std::unique_ptr<Dovecot> server;
    static inline QString startError;
};

QString token(const QDateTime &expires)
{
    return signedToken({ u"anna"_qs, Dovecot::TokenIssuer, expires }, SigningKey);
}

class TokenCommandWays : public TokenCommandCheck, public ::testing::WithParamInterface<TokenWay>
{
};

TEST_P(TokenCommandWays, ChecksWithTheTokenThenTellsAnExpiredOne)
{
    const QString address = GetParam().address(*server);
    const QString fresh = token(QDateTime::currentDateTimeUtc().addSecs(3600));
    setTokenAccount(address, printing(fresh));

    const AccountStatus::LastCheck good = runCheck();

    EXPECT_FALSE(good.failed) << good.reason.toStdString();
    EXPECT_EQ(good.count, 2);
    EXPECT_EQ(lastNotice().total, 2);
    // The command line names the helper; the token reaches only the login.
    ASSERT_EQ(fake.programOutput.commandLines, QStringList { printing(fresh) });
    EXPECT_FALSE(fake.programOutput.commandLines.front().contains(fresh));

    setTokenAccount(address, printing(token(QDateTime::currentDateTimeUtc().addSecs(-60))));
    const AccountStatus::LastCheck expired = runCheck();

    EXPECT_TRUE(expired.failed);
    EXPECT_EQ(expired.reason, u"autorisation expirée ou refusée : reconnectez le compte"_qs);
    EXPECT_EQ(fake.programOutput.commandLines.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Dovecot, TokenCommandWays, tokenWays(), tokenWayName);

// A command that gives no token fails its account with its reason, without a word to the server.
struct CommandFailure
{
    const char *name;
    QString command;
    QString reason;
};

void PrintTo(const CommandFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

class TokenCommandFails : public TokenCommandCheck,
                          public ::testing::WithParamInterface<CommandFailure>
{
};

TEST_P(TokenCommandFails, ShowsItsReasonAndLeavesTheServerAlone)
{
    Server untouched({ Server::says("* OK ready") });
    setTokenAccount(u"imaps://"_qs + untouched.address(), GetParam().command);

    const AccountStatus::LastCheck last = runCheck();

    EXPECT_TRUE(last.failed);
    EXPECT_EQ(last.reason, GetParam().reason);
    EXPECT_EQ(untouched.connectionCount(), 0);
    EXPECT_EQ(lastNotice().checkFailure, AccountStatus::EveryAccountFailed);
}

INSTANTIATE_TEST_SUITE_P(Commands, TokenCommandFails,
    ::testing::Values(
        CommandFailure { "fails", u"sh -c \"echo 'oama: no refresh token' >&2; exit 2\""_qs,
            u"la commande du jeton d'accès a échoué (code 2) : « oama: no refresh token »"_qs },
        CommandFailure { "missing", u"/nonexistent/pizauth show anna"_qs,
            u"la commande du jeton d'accès ne peut pas être lancée"_qs },
        CommandFailure { "prints_nothing", u"true"_qs,
            u"la commande du jeton d'accès n'a écrit aucun jeton"_qs },
        CommandFailure { "prints_no_token", u"printf \"not a token\\n\""_qs,
            u"la commande du jeton d'accès a écrit autre chose qu'un jeton"_qs }),
    [](const ::testing::TestParamInfo<CommandFailure> &row) {
        return std::string(row.param.name);
    });

// The push watch

PeerCertificates::Peer &peer()
{
    static PeerCertificates certificates;
    static PeerCertificates::Peer made
        = certificates.make(u"IP:127.0.0.1"_qs, u"20200101000000Z"_qs, u"20991231000000Z"_qs);
    return made;
}

// A session that logs in with XOAUTH2, waits in IDLE, and is ended a while later by Exchange's
// goodbye for an expired token (a lasting session, as one with a good token is); the client's
// tags go on from tag.
Steps expiringSession()
{
    const auto t = [](int step) { return 't' + QByteArray::number(1 + step); };
    const QByteArray goodbye = "* BYE Session invalidated - AccessTokenExpired\r\n";
    return { Server::says("* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2 SASL-IR IDLE] hi"),
        Server::hears(t(0) + " AUTHENTICATE XOAUTH2 "
            + QByteArray("user=anna\x01"
                         "auth=Bearer tok\x01\x01")
                  .toBase64()),
        Server::says(t(0) + " OK"), Server::hears(t(1) + " EXAMINE INBOX"),
        Server::says("* 1 EXISTS\r\n" + t(1) + " OK"), Server::hears(t(2) + " IDLE"),
        Server::says("+ idling"), Server::Step { Server::Step::Kind::Send, goodbye, 8, 300ms },
        Server::closes() };
}

// Exchange ends a session whose token expired, IDLE included: the watch comes back at once with
// a token the command prints anew, and says nothing of it.
TEST(TokenPush, ExpiredTokenInIdleReconnectsWithAFreshOne)
{
    ASSERT_FALSE(peer().certificate.isNull());
    Server server(expiringSession(), peer().server);
    QTemporaryDir folder;
    KnownServers known { folder.filePath(u"servers"_qs) };
    known.pin(
        u"127.0.0.1:%1"_qs.arg(server.port()), mail::certificateFingerprint(peer().certificate));
    const QString runs = folder.filePath(u"runs"_qs);
    ProgramOutputRecorder programs;
    ProviderSignInRecorder signIn;
    FakeOnlineAccounts desktopAccounts;
    AccessTokens tokens(programs, signIn, desktopAccounts);
    PushWatch push(known);
    push.useTokensFrom(tokens);
    // Far longer than the test: only the expired token may bring the connection back.
    push.setFirstRetry(60s);
    QSignalSpy changed(&push, &PushWatch::inboxChanged);
    mail::Account account { u"imaps://"_qs + server.address(), u"anna"_qs, {}, false,
        mail::SignIn::AccessToken, u"sh -c \"echo run >> %1; echo tok\""_qs.arg(runs) };

    push.watch({ account });
    ASSERT_TRUE(waitUntil([&] { return push.watchingCount() == 1; }));

    EXPECT_TRUE(waitUntil([&] {
        return server.connectionCount() == 2 && push.watchingCount() == 1;
    })) << server.connectionCount();
    push.stop();
    QFile file(runs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "run\nrun\n");
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    EXPECT_EQ(server.clientLines().size(), 6);
    EXPECT_EQ(changed.size(), 1) << "a connection back tells once that mail may have changed";
}

} // namespace
