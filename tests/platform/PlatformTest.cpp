#include "platform/notices/Taskbar.h"
#include "platform/programs/Autostart.h"
#include "platform/session/InstanceLock.h"
#include "platform/session/SessionEnd.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(Autostart, ExecLineKeepsThePathOneArgument)
{
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("/usr/bin/tarvemo"), QStringLiteral("/usr/bin/tarvemo") },
        { QStringLiteral("/home/a b/tarvemo"), QStringLiteral("\"/home/a b/tarvemo\"") },
        { QStringLiteral("/x/\"q\"/t"), QStringLiteral("\"/x/\\\\\"q\\\\\"/t\"") },
        { QStringLiteral("/x/$HOME/`id`"), QStringLiteral("\"/x/\\\\$HOME/\\\\`id\\\\`\"") },
        { QStringLiteral("/x/100%/t"), QStringLiteral("/x/100%%/t") },
        { QStringLiteral("/x/é ü/t"), QStringLiteral("\"/x/é ü/t\"") },
        { QStringLiteral("/x/a\\b"), QStringLiteral("\"/x/a\\\\\\\\b\"") },
    };
    for (const auto &[path, exec] : cases)
        EXPECT_EQ(XdgAutostart::execLine(path), exec) << qPrintable(path);
}

TEST(Autostart, EntryIsWrittenThenRemovedAndARemovalOfNothingSucceeds)
{
    QTemporaryDir home;
    const QString entry = home.filePath(QStringLiteral("autostart/Tarvemo.desktop"));
    XdgAutostart autostart(entry);
    ASSERT_TRUE(autostart.write(QStringLiteral("/opt/t v/tarvemo")));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nName=Tarvemo\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/t v/tarvemo\"\n"));
    EXPECT_TRUE(autostart.remove());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(autostart.remove());
}

TEST(InstanceLock, ASecondInstanceIsRefusedAndADeadOnesLockIsTakenOver)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("TARVEMO.lock"));
    {
        LockFileInstanceLock first(path);
        ASSERT_TRUE(first.tryAcquire());
        LockFileInstanceLock second(path);
        EXPECT_FALSE(second.tryAcquire());
    }
    // A lock left by a process that no longer runs, however recent.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nTarvemo\n\n");
    stale.close();
    LockFileInstanceLock third(path);
    EXPECT_TRUE(third.tryAcquire());
}

TEST(Taskbar, EdgeAndRectangleFromTheWorkArea)
{
    const QRect screen(0, 0, 1024, 768);
    struct Case
    {
        QRect workArea;
        int edge;
        QRect taskbar;
    };
    const QList<Case> cases {
        { QRect(0, 0, 1024, 738), TaskbarPosition::Bottom, QRect(0, 738, 1024, 30) },
        { QRect(0, 28, 1024, 740), TaskbarPosition::Top, QRect(0, 0, 1024, 28) },
        { QRect(0, 0, 960, 768), TaskbarPosition::Right, QRect(960, 0, 64, 768) },
        { QRect(48, 0, 976, 768), TaskbarPosition::Left, QRect(0, 0, 48, 768) },
        { screen, TaskbarPosition::Unknown, QRect() },
    };
    for (const Case &c : cases) {
        const TaskbarPosition position = ScreenTaskbar::fromGeometry(screen, c.workArea);
        EXPECT_EQ(position.edge, c.edge);
        EXPECT_EQ(position.taskbar, c.taskbar);
        EXPECT_EQ(position.workArea, c.workArea);
        EXPECT_EQ(position.screen, screen);
    }
}

TEST(SessionEnd, EndingSignalsReachTheEventLoop)
{
    DesktopSessionEnd sessionEnd;
    QSignalSpy ending(&sessionEnd, &SessionEnd::ending);
    for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT }) {
        ::raise(signalNumber);
        EXPECT_TRUE(ending.wait(2000)) << signalNumber;
    }
    EXPECT_EQ(ending.size(), 3);
}
