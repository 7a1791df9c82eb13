#include "app/PushWatch.h"
#include "support/ScriptedServer.h"

#include <QTest>

#include <gtest/gtest.h>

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

class PushReconnection : public ::testing::TestWithParam<Reconnection>
{
};

TEST_P(PushReconnection, CountsTheConnections)
{
    Server server(GetParam().script);
    PushWatch push;
    push.setFirstRetry(100ms);
    push.setLongestRetry(400ms);
    push.watch({ { { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs }, {} } });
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

TEST(PushWatch, ReconnectNowSkipsTheWait)
{
    Server server({ Server::says("* BYE not now"), Server::closes() });
    PushWatch push;
    push.setFirstRetry(10s);
    push.watch({ { { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs }, {} } });
    QTest::qWait(300);
    ASSERT_EQ(server.connectionCount(), 1);
    push.reconnectNow();
    QTest::qWait(300);
    EXPECT_EQ(server.connectionCount(), 2);
}

} // namespace
