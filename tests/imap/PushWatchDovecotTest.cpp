#include "app/KnownServers.h"
#include "app/PushWatch.h"
#include "mail/HeaderHolder.h"
#include "support/Dovecot.h"
#include "support/RecordingRelay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// IDLE against a real Dovecot, behind a relay that counts the logins: mail delivered, or read
// elsewhere, while idling is told at once and counted on the IDLE connection itself, and a
// server that went away is watched and checked again once it comes back.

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
        relay = std::make_unique<RecordingRelay>(server->imapPort());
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

    const mail::Account idler() const
    {
        return { u"imap://"_qs + relay->address(), u"idler"_qs, u"passI"_qs };
    }
    void watchIdler() { push.watch({ idler() }); }

    // Logins the program sent through the relay (plain IMAP: they are readable).
    qsizetype logins() const
    {
        return relay->fromClients().count(" AUTHENTICATE ") + relay->fromClients().count(" LOGIN ");
    }

    // A check on the IDLE connection: the count it found, and the subject of the oldest unseen
    // message's header; -1 when no result came.
    std::pair<int, QString> checkOnTheConnection()
    {
        QSignalSpy checked(&push, &PushWatch::checked);
        push.checkAccount(idler());
        if (!checked.wait(5000))
            return { -1, {} };
        return { checked.front().at(1).value<mail::Outcome>().count,
            checked.front().at(2).value<mail::HeaderHolder>().subject() };
    }

    std::unique_ptr<Dovecot> server;
    std::unique_ptr<RecordingRelay> relay;
    // Nothing known of the server, in a file of the test's own.
    QTemporaryDir folder;
    KnownServers known { folder.filePath(u"servers"_qs) };
    PushWatch push { known };
};

// Delivered, told, counted on the connection that idles: no new connection, no new login, and
// the IDLE goes on.
TEST_F(PushDovecot, DeliveryIsToldAndCountedOnTheIdleConnectionWithoutALogin)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(logins(), 1);
    QSignalSpy changed(&push, &PushWatch::inboxChanged);
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    ASSERT_TRUE(changed.wait(5000)) << "no mail told while idling";
    EXPECT_EQ(changed.front().front().value<mail::Account>(), idler());

    const auto [count, subject] = checkOnTheConnection();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(subject, u"Pushed"_qs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return push.watchingCount() == 1; }, 5000))
        << "not back in IDLE after the check";
    EXPECT_EQ(logins(), 1) << "the pushed check logged in";
    EXPECT_EQ(relay->connectionCount(), 1) << "the pushed check opened a connection";
    EXPECT_EQ(server->flags(u"idler"_qs), QStringList({ QString(), QString() }))
        << "the check marked mail seen";
}

// Mail read by another program (the server's own tool) is told while idling, and the check
// that follows finds nothing unseen; once nothing is unseen, a flag of read mail tells nothing.
TEST_F(PushDovecot, MailReadElsewhereIsToldAndCountedAtZero)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(checkOnTheConnection().first, 1);
    QSignalSpy changed(&push, &PushWatch::inboxChanged);
    ASSERT_TRUE(server->addFlag(u"idler"_qs, u"\\Seen"_qs)) << server->error().toStdString();
    ASSERT_TRUE(changed.wait(5000)) << "mail read elsewhere not told while idling";
    EXPECT_EQ(checkOnTheConnection().first, 0);
    EXPECT_EQ(logins(), 1);

    changed.clear();
    ASSERT_TRUE(server->addFlag(u"idler"_qs, u"\\Flagged"_qs)) << server->error().toStdString();
    EXPECT_FALSE(changed.wait(1500)) << "a flag of read mail was told";
}

// The connection comes back by itself and tells of a change, as mail may have come meanwhile;
// the check on the new connection finds it.
TEST_F(PushDovecot, ServerKilledWhileIdlingIsWatchedAndCheckedAgainWhenBack)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    QSignalSpy changed(&push, &PushWatch::inboxChanged);
    server->kill();
    QElapsedTimer elapsed;
    elapsed.start();
    while (push.watchingCount() != 0 && elapsed.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_EQ(push.watchingCount(), 0) << "the connection did not drop with the server";
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    ASSERT_TRUE(waitForIdle(15s)) << "not watched again after the server came back";
    ASSERT_TRUE(!changed.isEmpty() || changed.wait(2000)) << "the return told of no change";
    EXPECT_EQ(checkOnTheConnection().first, 2);

    changed.clear();
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    EXPECT_TRUE(changed.wait(5000));
}

TEST_F(PushDovecot, StopClosesTheConnection)
{
    watchIdler();
    ASSERT_TRUE(waitForIdle());
    push.stop();
    EXPECT_EQ(push.watchingCount(), 0);
    QSignalSpy changed(&push, &PushWatch::inboxChanged);
    ASSERT_TRUE(server->deliver(u"idler"_qs, Delivered));
    EXPECT_FALSE(changed.wait(1500));
}

} // namespace
