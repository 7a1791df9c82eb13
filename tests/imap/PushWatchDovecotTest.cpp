#include "app/KnownServers.h"
#include "app/PushWatch.h"
#include "support/Dovecot.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// IDLE against a real Dovecot: mail delivered while idling is told at once, and a server that
// went away is watched again once it comes back.

using namespace std::chrono_literals;

namespace {

const QByteArray Delivered
    = "From: late@example.org\r\nSubject: Pushed\r\nDate: Mon, 3 Jun 2024 10:00:00 +0200\r\n\r\n"
      "Body\r\n";

class PushDovecot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dovecot::Options options;
        options.imap = true;
        server = std::make_unique<Dovecot>(options);
        ASSERT_TRUE(server->addUser(u"idler"_qs, u"passI"_qs, { Delivered }) && server->start())
            << server->error().toStdString();
        push.setFirstRetry(200ms);
        push.setLongestRetry(800ms);
    }

    bool waitForIdle(std::chrono::milliseconds limit = 10s)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (push.watchingCount() == 0 && elapsed.elapsed() < limit.count())
            QTest::qWait(20);
        return push.watchingCount() == 1;
    }

    void watchIdler() { push.watch({ { server->imapAddress(), u"idler"_qs, u"passI"_qs } }); }

    std::unique_ptr<Dovecot> server;
    // Nothing known of the server, in a file of the test's own.
    QTemporaryDir folder;
    KnownServers known { folder.filePath(u"servers"_qs) };
    PushWatch push { known };
};

TEST_F(PushDovecot, MessageDeliveredWhileIdlingIsToldWithinFiveSeconds)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    QSignalSpy arrived(&push, &PushWatch::mailArrived);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    ASSERT_TRUE(arrived.wait(5000)) << "no mail told while idling";
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST_F(PushDovecot, ServerKilledWhileIdlingIsWatchedAgainWhenBack)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    server->kill();
    QElapsedTimer elapsed;
    elapsed.start();
    while (push.watchingCount() != 0 && elapsed.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_EQ(push.watchingCount(), 0) << "the connection did not drop with the server";
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    ASSERT_TRUE(waitForIdle(15s)) << "not watched again after the server came back";

    QSignalSpy arrived(&push, &PushWatch::mailArrived);
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    EXPECT_TRUE(arrived.wait(5000));
}

TEST_F(PushDovecot, StopClosesTheConnection)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    push.stop();
    EXPECT_EQ(push.watchingCount(), 0);
    QSignalSpy arrived(&push, &PushWatch::mailArrived);
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    EXPECT_FALSE(arrived.wait(1500));
}

} // namespace
