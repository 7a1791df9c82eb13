// Push through the whole program: the real main window watching an IMAP account of a real
// Dovecot, its schedule keeping the IDLE connection while automatic checks are on.
#include "settings/TForm2.h"
#include "support/Dovecot.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QByteArray message(const QByteArray &subject)
{
    return "From: Camille <camille@example.org>\r\nSubject: " + subject
        + "\r\nDate: Mon, 3 Jun 2024 10:00:00 +0200\r\n\r\nBody\r\n";
}

// Longer than the spacing of pushed checks.
constexpr int PushSpacingWait = CheckSchedule::PushSpacing.count() + 5000;

class PushSchedule : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        Dovecot::Options options;
        options.imap = true;
        server = std::make_unique<Dovecot>(options);
        ASSERT_TRUE(server->addUser(u"jdupont"_qs, u"s3cret"_qs, { message("Already here") })
            && server->start())
            << server->error().toStdString();
        storeWatchedAccount(server->imapAddress());
        start();
        form().schedule().Timer2Timer();
        finishCheck();
    }

    PushWatch &push() { return form().schedule().push(); }

    bool waitForWatching(int count)
    {
        return QTest::qWaitFor([&] { return push().watchingCount() == count; }, 10000);
    }

    std::unique_ptr<Dovecot> server;
};

} // namespace

TEST_F(PushSchedule, MessageDeliveredWhileIdlingGivesANoticeWithinFiveSeconds)
{
    ASSERT_TRUE(form().schedule().Timer1().isActive());
    ASSERT_TRUE(waitForWatching(1));
    const qsizetype before = fake.tray.balloonsShown.size();
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(server->deliver(u"jdupont"_qs, message("Pushed")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.tray.balloonsShown.size() > before; }, 5000))
        << "no notice within 5 s of the delivery";
    EXPECT_LT(elapsed.elapsed(), 5000);
    // Two unseen messages now: the one already there and the one delivered.
    EXPECT_TRUE(fake.tray.balloonsShown.last().text.contains(u"Plusieurs emails"_qs))
        << fake.tray.balloonsShown.last().text.toStdString();
}

// Pushed checks run as periodic ones: once the mail is read, a pushed check that finds nothing
// tells nothing, where a check by hand would tell that nothing is waiting.
TEST_F(PushSchedule, PushedCheckThatFindsNothingTellsNothing)
{
    ASSERT_TRUE(server->markSeen(u"jdupont"_qs, 0));
    const qsizetype shown = fake.tray.balloonsShown.size();
    QSignalSpy checked(&form().accountStatus(), &AccountStatus::changed);
    form().schedule().pushArrived();
    ASSERT_TRUE(checked.wait(PushSpacingWait)) << "no pushed check";
    finishCheck();
    EXPECT_FALSE(form().accountStatus().lastCheck(1).failed);
    EXPECT_EQ(form().accountStatus().lastCheck(1).count, 0);
    EXPECT_EQ(fake.tray.balloonsShown.size(), shown);
}

TEST_F(PushSchedule, DeactivationClosesTheConnectionAndActivationOpensIt)
{
    ASSERT_TRUE(waitForWatching(1));
    form().schedule().toggleActivation();
    EXPECT_EQ(push().watchingCount(), 0);
    const qsizetype before = fake.tray.balloonsShown.size();
    ASSERT_TRUE(server->deliver(u"jdupont"_qs, message("While off")));
    QTest::qWait(1500);
    EXPECT_EQ(fake.tray.balloonsShown.size(), before);
    form().schedule().toggleActivation();
    EXPECT_TRUE(waitForWatching(1));
}

TEST_F(PushSchedule, SessionEndClosesTheConnection)
{
    ASSERT_TRUE(waitForWatching(1));
    form().schedule().stop();
    EXPECT_EQ(push().watchingCount(), 0);
}
