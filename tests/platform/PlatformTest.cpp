/*
 * Exercises several desktop-platform pieces on their own. They are the quoting of the autostart
 * Exec line and the writing and removal of the entry, the single-instance lock and its local
 * socket for later starts, the taskbar rectangle derived from screen and work area, and Unix
 * signals turned into a session-ending Qt signal. Each test builds its own objects, mostly under a
 * temporary folder. The lock tests follow one order: acquire, then listenForLaterStarts, then
 * requests from a second lock on the same path.
 */
#include "platform/notices/Taskbar.h"
#include "platform/programs/Autostart.h"
#include "platform/session/InstanceLock.h"
#include "platform/session/SessionEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(Autostart, ExecLineKeepsThePathOneArgument)
{
    // Each pair is a path and its expected Exec value. A path with a space, quote, dollar,
    // backtick or backslash is wrapped in double quotes. Inside the quotes, each quote, dollar and
    // backtick is preceded by two backslashes, and a lone backslash becomes four. A percent sign
    // is doubled whether or not the path is quoted.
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
    // The path holds a space, so Exec is expected in double quotes.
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
    // A second removal, with no file left, still reports success.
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
    // Acquired although the lock file exists, so the decision rests on its contents and not on the
    // file's age.
    LockFileInstanceLock third(path);
    EXPECT_TRUE(third.tryAcquire());
}

TEST(InstanceLock, ALaterStartAsksTheRunningOneForItsSettings)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("TARVEMO.lock"));
    LockFileInstanceLock running(path);
    ASSERT_TRUE(running.tryAcquire());
    LockFileInstanceLock later(path);
    ASSERT_FALSE(later.tryAcquire());
    // Nothing listens yet: the request is not taken.
    EXPECT_FALSE(later.askRunningInstanceForSettings());

    // Before this call a request fails. After it, requests raise settingsAsked.
    running.listenForLaterStarts();
    QSignalSpy asked(&running, &InstanceLock::settingsAsked);
    EXPECT_TRUE(later.askRunningInstanceForSettings());
    ASSERT_TRUE(asked.wait(5000));
    // A second request is also taken, so the listener stays up after serving the first.
    EXPECT_TRUE(later.askRunningInstanceForSettings());
    EXPECT_TRUE(asked.wait(5000));
    EXPECT_EQ(asked.size(), 2);
    // The socket is the user's alone.
    const QFileInfo socket(runtime.filePath(QStringLiteral("TARVEMO.socket")));
    ASSERT_TRUE(socket.exists());
    // Only the group and other read and write bits are checked, so the owner's bits may be
    // anything.
    EXPECT_EQ(socket.permissions()
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
}

TEST(InstanceLock, AnythingButTheRequestAsksForNothing)
{
    QTemporaryDir runtime;
    LockFileInstanceLock running(runtime.filePath(QStringLiteral("TARVEMO.lock")));
    ASSERT_TRUE(running.tryAcquire());
    running.listenForLaterStarts();
    QSignalSpy asked(&running, &InstanceLock::settingsAsked);
    // A first line that is not the exact request asks for nothing: the wrong word, the right word
    // without its newline, and upper case followed by a correct second line.
    for (const QByteArray &said :
        { QByteArray("quit\n"), QByteArray("settings"), QByteArray("SETTINGS\nsettings\n") }) {
        QLocalSocket peer;
        QSignalSpy hungUp(&peer, &QLocalSocket::disconnected);
        peer.connectToServer(runtime.filePath(QStringLiteral("TARVEMO.socket")));
        ASSERT_TRUE(peer.waitForConnected(5000));
        peer.write(said);
        // The running instance hangs up once it has read a request's worth, or after its wait.
        EXPECT_TRUE(hungUp.wait(5000)) << said.constData();
    }
    EXPECT_EQ(asked.size(), 0);
}

TEST(Taskbar, EdgeAndRectangleFromTheWorkArea)
{
    // Each work area leaves a strip of the 1024x768 screen on one side, and that strip is the
    // taskbar. For example, the bottom case has height 768 - 738 = 30 at y 738. A work area equal
    // to the screen gives Unknown and an empty rectangle.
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
    // raise sends each signal to this very process. SIGTERM, SIGHUP and SIGINT would end it by
    // default, so the test only goes on if the handler catches them and wait sees ending emitted
    // from the event loop.
    for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT }) {
        ::raise(signalNumber);
        EXPECT_TRUE(ending.wait(2000)) << signalNumber;
    }
    // One ending for each signal raised: none is merged or lost.
    EXPECT_EQ(ending.size(), 3);
}
