// Notices through a notification server on a real private session bus: what the Notify call
// carries, which clicks count, and what happens when the server is slow, absent or changes.
#include "ScriptedNotificationServer.h"

#include "platform/notices/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Notice = DesktopNotifications::Notice;

constexpr int waitMs = 20000;
const QString icon = QStringLiteral("file:///usr/share/tarvemo/tarvemo.png");
const QString hostile = QStringLiteral("De : <b>x</b> & <img src=\"file:///etc/passwd\">");

QJsonArray typed(const char *type, const QJsonValue &value)
{
    return QJsonArray { QString::fromLatin1(type), value };
}

class FreedesktopNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    // The program's side, on a connection of its own.
    std::unique_ptr<FreedesktopNotifications> notifications(
        const QString &appIcon = icon, bool started = true)
    {
        programConnection = QStringLiteral("program-%1").arg(++connections);
        auto program
            = std::make_unique<FreedesktopNotifications>(appIcon, bus.connect(programConnection));
        if (started)
            program->start();
        return program;
    }

    std::unique_ptr<ScriptedNotificationServer> server(
        const QString &capabilities = QStringLiteral("body,actions"), bool silent = false)
    {
        auto started = std::make_unique<ScriptedNotificationServer>(bus, capabilities, silent);
        EXPECT_TRUE(started->ready()) << "the scripted notification server did not start";
        return started;
    }

    // Shows a notice and waits for the server to have it and for its answer to be taken in.
    QJsonObject showAndRecord(
        FreedesktopNotifications &program, ScriptedNotificationServer &srv, const Notice &notice)
    {
        const qsizetype before = srv.calls().size();
        program.show(notice);
        EXPECT_TRUE(QTest::qWaitFor([&] { return srv.calls().size() > before; }, waitMs));
        roundTrip();
        return srv.calls().isEmpty() ? QJsonObject() : srv.calls().last();
    }

    // A call to the bus daemon over the program's connection: every signal that reached the
    // daemon before it is queued for the program when the answer comes, and then delivered.
    void roundTrip()
    {
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetId"));
        QDBusConnection(programConnection).call(ping);
        QCoreApplication::processEvents();
    }

    PrivateBus bus;
    int connections = 0;
    QString programConnection;
};

} // namespace

TEST_F(FreedesktopNotificationsTest, NotifyCarriesTheNoticeAsPlainTextWithItsHints)
{
    auto srv = server();
    auto program = notifications();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));

    const QJsonObject mail = showAndRecord(*program, *srv,
        { QStringLiteral("Vous avez 1 message & <b>plus</b>"), hostile + u'\r' + "Sujet : R&D",
            false, true });
    EXPECT_EQ(mail[u"app_name"].toString(), QStringLiteral("Tarvemo"));
    EXPECT_EQ(mail[u"replaces_id"].toArray(), typed("uint32", 0));
    EXPECT_EQ(mail[u"app_icon"].toString(), icon);
    EXPECT_EQ(mail[u"summary"].toString(), QStringLiteral("Vous avez 1 message & <b>plus</b>"));
    EXPECT_EQ(mail[u"body"].toString(), hostile + u'\n' + "Sujet : R&D");
    EXPECT_EQ(mail[u"actions"].toArray(),
        (QJsonArray { QStringLiteral("default"), QStringLiteral("Ouvrir") }));
    EXPECT_EQ(mail[u"expire_timeout"].toArray(), typed("int32", -1));
    const QJsonObject hints = mail[u"hints"].toObject();
    EXPECT_EQ(hints.keys(),
        (QStringList { QStringLiteral("category"), QStringLiteral("desktop-entry"),
            QStringLiteral("urgency") }));
    EXPECT_EQ(hints[u"urgency"].toArray(), typed("byte", 1));
    EXPECT_EQ(hints[u"category"].toArray(), typed("string", QStringLiteral("email.arrived")));
    EXPECT_EQ(hints[u"desktop-entry"].toArray(), typed("string", QStringLiteral("tarvemo")));

    // The next notice replaces the one on screen; a failure is not a mail notice, and is
    // marked with the warning picture.
    const QJsonObject failure = showAndRecord(*program, *srv,
        { QStringLiteral("Vérification impossible"), QStringLiteral("Vérifiez\rvotre connexion"),
            true, false });
    EXPECT_EQ(failure[u"replaces_id"].toArray(), typed("uint32", 1));
    EXPECT_EQ(failure[u"body"].toString(), QStringLiteral("Vérifiez\nvotre connexion"));
    const QJsonObject failureHints = failure[u"hints"].toObject();
    EXPECT_FALSE(failureHints.contains(u"category"));
    EXPECT_EQ(failureHints[u"urgency"].toArray(), typed("byte", 1));
    EXPECT_EQ(
        failureHints[u"image-path"].toArray(), typed("string", QStringLiteral("dialog-warning")));
}

// A server that reads markup in the body gets entities, so mail text still shows as written.
TEST_F(FreedesktopNotificationsTest, BodyIsEscapedOnlyForAServerThatReadsMarkup)
{
    auto srv = server(QStringLiteral("body,body-markup,actions"));
    auto program = notifications();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    const QJsonObject call = showAndRecord(*program, *srv,
        { QStringLiteral("A & <b>B</b>"), hostile + QStringLiteral("\r&amp;"), false, true });
    EXPECT_EQ(call[u"summary"].toString(), QStringLiteral("A & <b>B</b>"));
    EXPECT_EQ(call[u"body"].toString(),
        QStringLiteral("De : &lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=&quot;file:///etc/passwd&quot;"
                       "&gt;\n&amp;amp;"));
}

TEST_F(FreedesktopNotificationsTest, OnlyTheDefaultActionOfTheLastNoticeIsAClick)
{
    auto srv = server();
    auto program = notifications();
    QSignalSpy clicks(program.get(), &DesktopNotifications::clicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    showAndRecord(*program, *srv, { QStringLiteral("un"), QStringLiteral("1"), false, true });
    showAndRecord(*program, *srv, { QStringLiteral("deux"), QStringLiteral("2"), false, true });
    ASSERT_EQ(srv->calls().last()[u"replaces_id"].toArray(), typed("uint32", 1));

    // Another notice's id, another action, and the same signal sent by someone else.
    ASSERT_TRUE(srv->emitActionInvoked(9999, QStringLiteral("default")));
    ASSERT_TRUE(srv->emitActionInvoked(1, QStringLiteral("reply")));
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    QDBusMessage forged
        = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    forged << 1u << QStringLiteral("default");
    ASSERT_TRUE(stranger.send(forged));
    roundTrip();
    EXPECT_EQ(clicks.size(), 0);

    ASSERT_TRUE(srv->emitActionInvoked(1, QStringLiteral("default")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() > 0; }, waitMs));
    roundTrip();
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(FreedesktopNotificationsTest, ClosedNoticeIsForgotten)
{
    auto srv = server();
    auto program = notifications();
    QSignalSpy clicks(program.get(), &DesktopNotifications::clicked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    showAndRecord(*program, *srv, { QStringLiteral("un"), QStringLiteral("1"), false, false });

    // Another notice closing changes nothing; ours closing leaves nothing to replace or click.
    ASSERT_TRUE(srv->emitNotificationClosed(7, 2));
    roundTrip();
    EXPECT_EQ(
        showAndRecord(*program, *srv, { QStringLiteral("a"), QStringLiteral("b") })[u"replaces_id"]
            .toArray(),
        typed("uint32", 1));
    ASSERT_TRUE(srv->emitNotificationClosed(1, 2));
    roundTrip();
    ASSERT_TRUE(srv->emitActionInvoked(1, QStringLiteral("default")));
    roundTrip();
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_EQ(
        showAndRecord(*program, *srv, { QStringLiteral("c"), QStringLiteral("d") })[u"replaces_id"]
            .toArray(),
        typed("uint32", 0));
}

// A notice whose mail was read elsewhere is withdrawn once; the next one is a new notice.
TEST_F(FreedesktopNotificationsTest, CloseWithdrawsTheLastNoticeOnce)
{
    auto srv = server();
    auto program = notifications();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    program->close();
    showAndRecord(*program, *srv, { QStringLiteral("un"), QStringLiteral("1"), false, true });
    showAndRecord(*program, *srv, { QStringLiteral("deux"), QStringLiteral("2"), false, true });
    program->close();
    program->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !srv->closed().isEmpty(); }, waitMs));
    roundTrip();
    EXPECT_EQ(srv->closed(), QList<uint> { 1 }) << "not the notice shown last, or more than once";
    EXPECT_EQ(
        showAndRecord(*program, *srv, { QStringLiteral("c"), QStringLiteral("d") })[u"replaces_id"]
            .toArray(),
        typed("uint32", 0));
}

// A server that takes the call and never answers: the notice is reported as not shown, once.
TEST_F(FreedesktopNotificationsTest, SilentServerFailsTheNoticeAfterTheTimeOut)
{
    auto srv = server(QStringLiteral("body,actions"), true);
    auto program = notifications();
    QSignalSpy failures(program.get(), &DesktopNotifications::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    // Capabilities are answered: the Notify call itself is the one left hanging.
    program->show({ QStringLiteral("un"), QStringLiteral("1"), false, true });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() > 0; }, waitMs));
    EXPECT_EQ(srv->calls().size(), 1);
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(FreedesktopNotificationsTest, ServerIsFollowedAsItComesAndGoes)
{
    auto program = notifications();
    QSignalSpy failures(program.get(), &DesktopNotifications::failed);
    // Nobody owns the name and nothing can be started: a notice sent anyway fails.
    program->show({ QStringLiteral("un"), QStringLiteral("1") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() > 0; }, waitMs));
    EXPECT_FALSE(program->serverAvailable());

    auto srv = server();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    showAndRecord(*program, *srv, { QStringLiteral("deux"), QStringLiteral("2") });
    srv->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program->serverAvailable(); }, waitMs));

    // A new server knows nothing of the old one's ids.
    auto next = server();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    EXPECT_EQ(showAndRecord(
                  *program, *next, { QStringLiteral("trois"), QStringLiteral("3") })[u"replaces_id"]
                  .toArray(),
        typed("uint32", 0));
}

// The program makes its notifier while it starts, before its icon shows: only start() asks the
// bus about the server, and the icon is looked up with the first notice.
TEST_F(FreedesktopNotificationsTest, NothingIsAskedBeforeStart)
{
    auto srv = server();
    auto program = notifications(QString(), false);
    roundTrip();
    EXPECT_FALSE(program->serverAvailable());
    program->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->serverAvailable(); }, waitMs));
    const QJsonObject notice
        = showAndRecord(*program, *srv, { QStringLiteral("un"), QStringLiteral("1") });
    EXPECT_EQ(notice[u"app_icon"].toString(), FreedesktopNotifications::programIcon());
}

// A server the bus starts on demand counts before it runs, and the first notice starts it.
TEST(FreedesktopNotificationsActivation, ActivatableServerIsStartedByTheFirstNotice)
{
    QTemporaryDir services;
    const QString record = services.filePath(QStringLiteral("calls.jsonl"));
    QFile service(services.filePath(QStringLiteral("org.freedesktop.Notifications.service")));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    QStringList exec { QStringLiteral("/usr/bin/python3") };
    exec << ScriptedNotificationServer::arguments(record, QStringLiteral("body,actions"));
    service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec="
        + exec.join(u' ').toUtf8() + "\n");
    service.close();

    PrivateBus bus(services.path());
    ASSERT_FALSE(bus.address().isEmpty());
    FreedesktopNotifications program(icon, bus.connect(QStringLiteral("program")));
    program.start();
    QSignalSpy failures(&program, &DesktopNotifications::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.serverAvailable(); }, waitMs));
    program.show({ QStringLiteral("Vous avez 1 message"), QStringLiteral("De : a"), false, true });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(record).size() > 0; }, waitMs));
    QFile calls(record);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_TRUE(calls.readAll().contains("\"summary\": \"Vous avez 1 message\""));
    EXPECT_EQ(failures.size(), 0);
}
