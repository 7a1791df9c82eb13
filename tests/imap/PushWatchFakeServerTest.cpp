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

class PushWatchTest : public KnownServersFile, public ::testing::Test
{
};

TEST_F(PushWatchTest, ReconnectNowSkipsTheWait)
{
    Server server({ Server::says("* BYE not now"), Server::closes() });
    PushWatch push(known);
    push.setFirstRetry(10s);
    push.watch({ { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs } });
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
    const auto logins = [&server] {
        const QList<QByteArray> lines = server.clientLines();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
            return line.contains("AUTHENTICATE") || line.contains(" LOGIN ");
        });
    };
    PushWatch push(known);
    push.setFirstRetry(500ms);
    push.watch({ { field, u"anna"_qs, u"secret"_qs } });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return logins() == 1 && server.openConnections() == 0; }, 5000))
        << "the first connection, knowing nothing of the server, logs in and is dropped";
    ASSERT_EQ(server.connectionCount(), 1);

    known.rememberStls(mail::serverKey(*mail::parseServer(field)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.connectionCount() == 2 && server.openConnections() == 0; }, 5000))
        << "no reconnection";
    EXPECT_EQ(logins(), 1) << "the reconnection logged in without STARTTLS";
}

} // namespace
