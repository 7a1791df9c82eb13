#include "app/KnownServers.h"
#include "app/PushWatch.h"
#include "mail/ServerAddress.h"
#include "support/ScriptedServer.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// The push watch's reconnection rules against scripted servers.

using namespace std::chrono_literals;
using Server = ScriptedServer;

namespace {

QList<Server::Step> loginAndExamine(const QByteArray &capabilities)
{
    return { Server::says("* OK [CAPABILITY " + capabilities + "] ready"),
        Server::hears("t1 AUTHENTICATE PLAIN " + QByteArray("\0anna\0secret", 12).toBase64()),
        Server::says("t1 OK"), Server::hears("t2 EXAMINE INBOX"),
        Server::says("* 1 EXISTS\r\nt2 OK") };
}

struct Reconnection
{
    const char *name;
    QList<Server::Step> script;
    int connections; // after 1.3 s, with retries after 100, 200, 400, 400... ms
};

void PrintTo(const Reconnection &reconnection, std::ostream *out)
{
    *out << reconnection.name;
}

// What is known of servers, in a file of the test's own; nothing at first.
class KnownServersFile
{
protected:
    QTemporaryDir folder;
    KnownServers known { folder.filePath(u"servers"_qs) };
};

class PushReconnection : public KnownServersFile, public ::testing::TestWithParam<Reconnection>
{
};

TEST_P(PushReconnection, CountsTheConnections)
{
    Server server(GetParam().script);
    PushWatch push(known);
    push.setFirstRetry(100ms);
    push.setLongestRetry(400ms);
    push.watch({ { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs } });
    QTest::qWait(1300);
    EXPECT_EQ(server.connectionCount(), GetParam().connections);
    push.stop();
    QTest::qWait(50);
    EXPECT_EQ(server.openConnections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scripted, PushReconnection,
    ::testing::Values(
        // Periodic checks only: the server is not asked again.
        Reconnection { "server_without_idle_left_to_polling",
            loginAndExamine("IMAP4rev1 AUTH=PLAIN SASL-IR")
                + QList<Server::Step> { Server::hears("t3 LOGOUT"), Server::says("t3 OK"),
                    Server::closes() },
            1 },
        // Dropped at once every time: at 0, 100, 300, 700 and 1100 ms (the delay stops doubling at
        // 400).
        Reconnection { "dropped_connection_backs_off_up_to_the_longest_delay",
            { Server::says("* BYE not now"), Server::closes() }, 5 },
        // In IDLE the connection stays: no reconnection at all.
        Reconnection { "idling_connection_stays",
            loginAndExamine("IMAP4rev1 AUTH=PLAIN SASL-IR IDLE")
                + QList<Server::Step> { Server::hears("t3 IDLE"), Server::says("+ idling") },
            1 }));

// Refuses every login, counting them.
QList<Server::Step> refusesEveryLogin()
{
    return { Server::says("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR IDLE] ready"),
        Server::hears("t1 AUTHENTICATE PLAIN " + QByteArray("\0anna\0secret", 12).toBase64()),
        Server::says("t1 NO [AUTHENTICATIONFAILED] Authentication failed"), Server::closes() };
}

int loginsHeardBy(const Server &server)
{
    const QList<QByteArray> lines = server.clientLines();
    return static_cast<int>(std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
        return line.contains("AUTHENTICATE") || line.contains(" LOGIN ");
    }));
}

mail::Outcome checkOutcome(mail::Failure failure)
{
    mail::Outcome outcome;
    outcome.failed = failure != mail::Failure::None;
    outcome.failure = failure;
    return outcome;
}

class PushWatchTest : public KnownServersFile, public ::testing::Test
{
protected:
    // Anna's account on this server.
    static mail::Account accountOn(const Server &server)
    {
        return { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs };
    }
    // Retries after this delay first, then after twice as long.
    void retryAfter(std::chrono::milliseconds first)
    {
        watcher.setFirstRetry(first);
        watcher.setLongestRetry(first * 2);
    }

    PushWatch watcher { known };
};

TEST_F(PushWatchTest, ReconnectNowSkipsTheWait)
{
    Server server({ Server::says("* BYE not now"), Server::closes() });
    PushWatch push(known);
    push.setFirstRetry(10s);
    push.watch({ accountOn(server) });
    QTest::qWait(300);
    ASSERT_EQ(server.connectionCount(), 1);
    push.reconnectNow();
    QTest::qWait(300);
    EXPECT_EQ(server.connectionCount(), 2);
}

// A reconnection reads what is known of the server when it connects, not when the watch began:
// a server learnt meanwhile to have completed STARTTLS gets no password in clear from it.
TEST_F(PushWatchTest, ReconnectionReadsWhatIsKnownNow)
{
    // Offers IDLE but no STARTTLS, and drops the connection once a login came.
    Server server({ Server::says("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR IDLE] ready"),
        Server::hears("t1 AUTHENTICATE PLAIN " + QByteArray("\0anna\0secret", 12).toBase64()),
        Server::closes() });
    const QString field = u"imap://"_qs + server.address();
    PushWatch push(known);
    push.setFirstRetry(500ms);
    push.watch({ { field, u"anna"_qs, u"secret"_qs } });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return loginsHeardBy(server) == 1 && server.openConnections() == 0; }, 5000))
        << "the first connection, knowing nothing of the server, logs in and is dropped";
    ASSERT_EQ(server.connectionCount(), 1);

    known.rememberStls(mail::serverKey(*mail::parseServer(field)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.connectionCount() == 2 && server.openConnections() == 0; }, 5000))
        << "no reconnection";
    EXPECT_EQ(loginsHeardBy(server), 1) << "the reconnection logged in without STARTTLS";
}

// A refused login keeps the connection closed through its retries, a wake-up, a refused check
// and a check that failed otherwise; a check that went through, or new settings, let it try.
TEST_F(PushWatchTest, RefusedLoginWaitsForAGoodCheckOrNewSettings)
{
    Server server(refusesEveryLogin());
    const mail::Account account = accountOn(server);
    retryAfter(50ms);
    watcher.watch({ account });
    QTest::qWait(800);
    EXPECT_EQ(loginsHeardBy(server), 1) << "logged in again after a refusal";

    watcher.reconnectNow();
    watcher.accountChecked(account, checkOutcome(mail::Failure::PasswordRefused));
    watcher.accountChecked(account, checkOutcome(mail::Failure::ConnectionLost));
    QTest::qWait(500);
    EXPECT_EQ(loginsHeardBy(server), 1) << "logged in again before a good check";

    watcher.accountChecked(account, checkOutcome(mail::Failure::None));
    EXPECT_TRUE(QTest::qWaitFor([&] { return loginsHeardBy(server) == 2; }, 2000))
        << "a good check did not bring the connection back";
    QTest::qWait(500);
    EXPECT_EQ(loginsHeardBy(server), 2);

    watcher.stop();
    watcher.watch({ account });
    QTest::qWait(300);
    EXPECT_EQ(loginsHeardBy(server), 2) << "a stop and watch forgot the refusal";

    watcher.watch({ { account.server, account.login, u"other"_qs } });
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 3; }, 2000))
        << "a new password did not bring the connection back";
}

// The first check runs before the push connection opens: its refusal keeps it from opening.
TEST_F(PushWatchTest, RefusalByACheckKeepsTheConnectionFromOpening)
{
    Server server(refusesEveryLogin());
    const mail::Account account = accountOn(server);
    watcher.accountChecked(account, checkOutcome(mail::Failure::PasswordRefused));
    watcher.watch({ account });
    QTest::qWait(300);
    EXPECT_EQ(server.connectionCount(), 0);
}

// A server that drops every connection gets a few attempts, then one after each check of the
// account, until an IDLE lasts.
TEST_F(PushWatchTest, RepeatedDropsWaitForTheNextCheck)
{
    Server server({ Server::says("* BYE not now"), Server::closes() });
    const mail::Account account = accountOn(server);
    retryAfter(20ms);
    watcher.watch({ account });
    QTest::qWait(1000);
    EXPECT_EQ(server.connectionCount(), PushWatch::FailuresBeforeWaiting);
    watcher.reconnectNow();
    QTest::qWait(300);
    EXPECT_EQ(server.connectionCount(), PushWatch::FailuresBeforeWaiting)
        << "a wake-up is no check of the account";

    for (const mail::Failure failure : { mail::Failure::ConnectionLost, mail::Failure::None }) {
        const int before = server.connectionCount();
        watcher.accountChecked(account, checkOutcome(failure));
        QTest::qWait(500);
        EXPECT_EQ(server.connectionCount(), before + 1) << "one attempt after each check";
    }
}

} // namespace
