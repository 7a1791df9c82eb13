// Checks around a suspend and a network that comes and goes: a check waits while the network
// manager says the machine is offline, runs as soon as the network is back or once it has waited
// as long as it may, and a wake-up brings a check of its own. Driven through recorded sleep and
// network services, with the main window's handlers and timers.
#include "support/MainWindowFixture.h"

#include "settings/TForm2.h"
#include "support/ScriptedServer.h"

#include <QTest>

namespace {

using Reach = NetworkState::Reach;
using Server = ScriptedServer;

// A server that refuses the password of every client: each check fails on that account, and
// the failure is reported.
std::unique_ptr<ScriptedServer> failingServer()
{
    return std::make_unique<Server>(QList<Server::Step> { Server::says("+OK ready"),
        Server::hears("CAPA"), Server::says("-ERR"), Server::hears("USER jdupont"),
        Server::says("+OK"), Server::hears("PASS s3cret"), Server::says("-ERR invalid password"),
        Server::hears("QUIT"), Server::says("+OK"), Server::closes() });
}

class WakeTest : public MainWindowFixture
{
protected:
    void startWatched(std::unique_ptr<ScriptedServer> pop3 = emptyMailboxServer())
    {
        server = std::move(pop3);
        storeWatchedAccount(server->address());
        start();
    }
    // Started, first check done: the periodic timer runs.
    void startActive(std::unique_ptr<ScriptedServer> pop3 = emptyMailboxServer())
    {
        startWatched(std::move(pop3));
        form().schedule().Timer2Timer();
        finishCheck();
        ASSERT_TRUE(form().schedule().Timer1().isActive());
        ASSERT_FALSE(form().schedule().Timer2().isActive());
    }

    bool checking() { return form().mailCheck().isRunning(); }
    QTimer &limit() { return form().schedule().postponementLimit(); }

    // Nothing ran: the check waits for the network, for at most its limit.
    void expectWaiting(int limitMs, int connections)
    {
        EXPECT_FALSE(checking());
        EXPECT_EQ(server->connectionCount(), connections);
        EXPECT_TRUE(limit().isActive());
        EXPECT_EQ(limit().interval(), limitMs);
    }
    // The timer's own timeout, as when its time has come.
    void limitReached() { ASSERT_TRUE(QMetaObject::invokeMethod(&limit(), "timeout")); }
    // The single-shot timers with no wait run their check from the event loop.
    void waitForCheck()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return checking(); }, 20000));
    }

    std::unique_ptr<ScriptedServer> server;
};

} // namespace

TEST_F(WakeTest, FirstCheckWaitsWhileOfflineAndRunsWhenTheNetworkIsBack)
{
    fake.network.state = Reach::Offline;
    startWatched();
    for (int tick = 1; tick <= 3; ++tick)
        form().schedule().Timer2Timer();
    expectWaiting(60000, 0);
    EXPECT_TRUE(form().schedule().Timer2().isActive());
    EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());

    fake.network.set(Reach::Online);
    EXPECT_TRUE(checking());
    EXPECT_FALSE(limit().isActive());
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 1);
    ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(fake.tray.balloonsShown.first().title, QStringLiteral("Vous n'avez rien reçu"));
    EXPECT_TRUE(form().schedule().Timer1().isActive());
    EXPECT_FALSE(form().schedule().Timer2().isActive());
}

// The check that waited is the periodic one it was: with nothing waiting it shows nothing.
TEST_F(WakeTest, PeriodicCheckWaitsWhileOfflineAndRunsWhenTheNetworkIsBack)
{
    startActive();
    const qsizetype balloons = fake.tray.balloonsShown.size();
    fake.network.set(Reach::Offline);
    form().schedule().Timer1Timer();
    expectWaiting(7 * 60000, 1);
    EXPECT_EQ(fake.tray.balloonsShown.size(), balloons);

    // News of a network still down change nothing.
    fake.network.set(Reach::Offline);
    EXPECT_FALSE(checking());
    fake.network.set(Reach::Online);
    EXPECT_TRUE(checking());
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 2);
    EXPECT_TRUE(server->mismatches().isEmpty()) << server->mismatches().join(u'\n').toStdString();
    EXPECT_EQ(fake.tray.balloonsShown.size(), balloons);
    // The periodic timer counts again from this check.
    EXPECT_TRUE(form().schedule().Timer1().isActive());
    EXPECT_GT(form().schedule().Timer1().remainingTime(), 6 * 60000);
    EXPECT_FALSE(limit().isActive());
}

// A network manager may say "offline" wrongly; a check that waited as long as it may runs and
// tells of its result exactly as the same check run at once would.
struct WaitLimit
{
    const char *name;
    bool firstCheck;
    int limitMs;
};

class WaitLimitTest : public WakeTest, public ::testing::WithParamInterface<WaitLimit>
{
protected:
    void tick()
    {
        if (GetParam().firstCheck)
            form().schedule().Timer2Timer();
        else
            form().schedule().Timer1Timer();
    }
    // The check is due again: a first check follows the close of the settings window.
    void makeDueAgain()
    {
        if (!GetParam().firstCheck)
            return;
        form().Form2Rglages1Click();
        Form2().close();
        MainWindowFixture::releaseClosedWindows();
        ASSERT_TRUE(form().schedule().Timer2().isActive());
    }
};

TEST_P(WaitLimitTest, OfflineForTheWholeWaitRunsTheCheckAnywayAndReportsIt)
{
    startWatched(failingServer());
    // A check run at once, as without a network manager: the report to compare with.
    form().schedule().Timer2Timer();
    finishCheck();
    if (!GetParam().firstCheck) {
        tick();
        finishCheck();
    }
    ASSERT_FALSE(fake.tray.balloonsShown.isEmpty());
    const auto reference = fake.tray.balloonsShown.takeLast();
    fake.tray.balloonsShown.clear();
    const int connections = server->connectionCount();
    makeDueAgain();

    fake.network.set(Reach::Offline);
    tick();
    expectWaiting(GetParam().limitMs, connections);
    tick();
    EXPECT_FALSE(checking());
    EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
    limitReached();
    EXPECT_TRUE(checking());
    finishCheck();
    EXPECT_EQ(server->connectionCount(), connections + 1);
    ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(fake.tray.balloonsShown.first().title, reference.title);
    EXPECT_EQ(fake.tray.balloonsShown.first().text, reference.text);
    EXPECT_EQ(fake.tray.balloonsShown.first().warning, reference.warning);
}

INSTANTIATE_TEST_SUITE_P(Checks, WaitLimitTest,
    ::testing::Values(
        WaitLimit { "First", true, 60000 }, WaitLimit { "Periodic", false, 7 * 60000 }),
    [](const ::testing::TestParamInfo<WaitLimit> &param) { return param.param.name; });

// A check by hand while offline runs at once and tells what it would tell online: the failure
// of the account, or that nothing is waiting, which only a check by hand tells.
struct ByHand
{
    const char *name;
    std::unique_ptr<ScriptedServer> (*server)();
};

class CheckByHandWhileOfflineTest : public WakeTest, public ::testing::WithParamInterface<ByHand>
{
};

TEST_P(CheckByHandWhileOfflineTest, RunsAndTellsAsUsual)
{
    startActive(GetParam().server());
    form().Verifier1Click();
    finishCheck();
    ASSERT_FALSE(fake.tray.balloonsShown.isEmpty());
    const auto reference = fake.tray.balloonsShown.takeLast();
    const qsizetype before = fake.tray.balloonsShown.size();

    fake.network.set(Reach::Offline);
    form().Verifier1Click();
    EXPECT_TRUE(checking());
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 3);
    ASSERT_EQ(fake.tray.balloonsShown.size(), before + 1);
    EXPECT_EQ(fake.tray.balloonsShown.last().title, reference.title);
    EXPECT_EQ(fake.tray.balloonsShown.last().text, reference.text);
    EXPECT_FALSE(limit().isActive());
}

INSTANTIATE_TEST_SUITE_P(Servers, CheckByHandWhileOfflineTest,
    ::testing::Values(ByHand { "FailingAccount", failingServer },
        ByHand { "NothingWaiting", emptyMailboxServer }),
    [](const ::testing::TestParamInfo<ByHand> &param) { return param.param.name; });

namespace {

// Something the user or the session does to the main window, named for the test's title.
struct Action
{
    const char *name;
    void (*apply)(TForm1 &form);
};

std::string actionName(const ::testing::TestParamInfo<Action> &param)
{
    return param.param.name;
}

} // namespace

// What stops the check timers also cancels a check that waits for the network: the network's
// return then starts nothing.
class CancelTest : public WakeTest, public ::testing::WithParamInterface<Action>
{
};

TEST_P(CancelTest, WaitingCheckIsDropped)
{
    startActive();
    fake.network.set(Reach::Offline);
    form().schedule().Timer1Timer();
    ASSERT_TRUE(limit().isActive());
    GetParam().apply(form());
    EXPECT_FALSE(limit().isActive());
    fake.network.set(Reach::Online);
    EXPECT_FALSE(checking());
    EXPECT_EQ(server->connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stops, CancelTest,
    ::testing::Values(
        Action { "SettingsWindowOpened", [](TForm1 &form) { form.Form2Rglages1Click(); } },
        // Switching on again brings no check at once, whatever waited before.
        Action { "DeactivatedAndActivatedAgain",
            [](TForm1 &form) {
                form.Desactiver1Click();
                form.Desactiver1Click();
                ASSERT_TRUE(form.schedule().Timer1().isActive());
            } },
        Action { "SessionEnding", [](TForm1 &form) { form.sessionEndRequested(); } }),
    actionName);

// A change of network while online (another medium, a VPN) leaves the running check and the
// periodic timer alone: the check ends normally and the next one comes on time.
TEST_F(WakeTest, NetworkChangeWhileOnlineLeavesTheRunningCheckAndTheTimer)
{
    startActive(emptyMailboxServer());
    fake.network.set(Reach::Online);
    const int remaining = form().schedule().Timer1().remainingTime();
    form().schedule().Timer1Timer();
    ASSERT_TRUE(checking());
    fake.network.set(Reach::Online);
    fake.network.set(Reach::Offline);
    fake.network.set(Reach::Online);
    EXPECT_TRUE(checking());
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 2);
    EXPECT_TRUE(server->mismatches().isEmpty()) << server->mismatches().join(u'\n').toStdString();
    EXPECT_TRUE(form().schedule().Timer1().isActive());
    EXPECT_LE(form().schedule().Timer1().remainingTime(), remaining);
    EXPECT_FALSE(limit().isActive());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// After a wake-up the pending check comes once the network is usable: at once when it is, when
// it comes back, or after a short wait when no network manager can tell.
struct Wake
{
    const char *name;
    Reach reach;
    int waitMs;
};

class ResumeTest : public WakeTest, public ::testing::WithParamInterface<Wake>
{
};

TEST_P(ResumeTest, PeriodicCheckFollowsTheWakeUp)
{
    startActive();
    fake.network.state = GetParam().reach;
    fake.sleep.resume();
    EXPECT_FALSE(checking());
    ASSERT_TRUE(limit().isActive());
    EXPECT_EQ(limit().interval(), GetParam().waitMs);
    // Periodic ticks meanwhile add no check of their own.
    form().schedule().Timer1Timer();
    EXPECT_FALSE(checking());

    if (GetParam().waitMs == 0) {
        waitForCheck();
    } else if (GetParam().reach == Reach::Offline) {
        fake.network.set(Reach::Online);
    } else {
        limitReached();
    }
    EXPECT_TRUE(checking());
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 2);
    EXPECT_EQ(fake.tray.balloonsShown.size(), 1) << "a periodic check told of nothing waiting";
    EXPECT_GT(form().schedule().Timer1().remainingTime(), 6 * 60000);
    EXPECT_FALSE(limit().isActive());
}

TEST_P(ResumeTest, FirstCheckPendingWaitsTheSameWay)
{
    startWatched();
    fake.network.state = GetParam().reach;
    fake.sleep.resume();
    ASSERT_TRUE(limit().isActive());
    EXPECT_EQ(limit().interval(), GetParam().waitMs);
    form().schedule().Timer2Timer();
    EXPECT_FALSE(checking());
    limitReached();
    EXPECT_TRUE(checking());
    finishCheck();
    // The first check tells even that nothing is waiting.
    ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(fake.tray.balloonsShown.first().title, QStringLiteral("Vous n'avez rien reçu"));
    EXPECT_TRUE(form().schedule().Timer1().isActive());
    EXPECT_FALSE(form().schedule().Timer2().isActive());
    EXPECT_EQ(server->connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Network, ResumeTest,
    ::testing::Values(Wake { "Online", Reach::Online, 0 },
        Wake { "Offline", Reach::Offline, 30000 },
        Wake { "NoNetworkManager", Reach::Unknown, 10000 }),
    [](const ::testing::TestParamInfo<Wake> &param) { return param.param.name; });

// With automatic checks off, a wake-up starts nothing.
class ResumeWithChecksOffTest : public WakeTest, public ::testing::WithParamInterface<Action>
{
};

TEST_P(ResumeWithChecksOffTest, NoCheck)
{
    startActive();
    GetParam().apply(form());
    fake.network.state = Reach::Online;
    fake.sleep.resume();
    EXPECT_FALSE(limit().isActive());
    QCoreApplication::processEvents();
    EXPECT_FALSE(checking());
    EXPECT_EQ(server->connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Off, ResumeWithChecksOffTest,
    ::testing::Values(Action { "Deactivated", [](TForm1 &form) { form.Desactiver1Click(); } },
        Action { "SettingsWindowOpen", [](TForm1 &form) { form.Form2Rglages1Click(); } }),
    actionName);
