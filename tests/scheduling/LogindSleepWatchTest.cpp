// The sleep watch against a real dbus-daemon standing in for the system bus, with a scripted
// logind that suspends and wakes up on request.
#include "platform/session/SleepWatch.h"

#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Asks logind to suspend, as a power button would: it announces the sleep, then the wake-up.
void suspend(const PrivateBus &bus)
{
    const QDBusMessage reply = bus.connection().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Suspend"))
        << false);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace

TEST(LogindSleepWatchTest, EachWakeUpIsReportedOnceAndTheSleepNot)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
    ASSERT_TRUE(bus.startService(QStringLiteral("scripted_logind.py")))
        << bus.error().toStdString();
    LogindSleepWatch watch;
    ASSERT_TRUE(watch.start(bus.connection()));
    QSignalSpy resumed(&watch, &SleepWatch::resumed);

    // The sleep is announced before the wake-up, on the same connection: had it been taken
    // for a wake-up, the count would pass one here.
    for (int wakeUps = 1; wakeUps <= 2; ++wakeUps) {
        SCOPED_TRACE(wakeUps);
        suspend(bus);
        ASSERT_TRUE(QTest::qWaitFor([&] { return resumed.count() >= wakeUps; }, 20000));
        EXPECT_EQ(resumed.count(), wakeUps);
    }
}

// A machine without logind, or without a system bus at all: nothing to follow.
TEST(LogindSleepWatchTest, NothingToFollowWithoutLogind)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
    LogindSleepWatch watch;
    EXPECT_FALSE(watch.start(bus.connection()));
}

TEST(LogindSleepWatchTest, NothingToFollowWithoutSystemBus)
{
    QTemporaryDir folder;
    const QString nowhere = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("none"));
    LogindSleepWatch watch;
    EXPECT_FALSE(watch.start(QDBusConnection::connectToBus(nowhere, QStringLiteral("no-bus"))));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}
