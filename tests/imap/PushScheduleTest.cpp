// Push through the whole program: the real main window watching an IMAP account of a real
// Dovecot, its schedule keeping the IDLE connection while automatic checks are on and checking
// the account on it; and of a server that takes one password alone, counting the logins it
// refuses.
#include "settings/TForm2.h"
#include "support/Dovecot.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingRelay.h"
#include "support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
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
    mail::Account account() const { return { server->imapAddress(), u"jdupont"_qs, u"s3cret"_qs }; }
    // Logins Dovecot took so far.
    qsizetype logins() const { return server->log().count(u"Login: user=<jdupont>"_qs); }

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
    ASSERT_TRUE(waitForWatching(1));
    QSignalSpy checked(&form().accountStatus(), &AccountStatus::changed);
    form().schedule().pushArrived(account());
    ASSERT_TRUE(checked.wait(PushSpacingWait)) << "no pushed check";
    finishCheck();
    EXPECT_FALSE(form().accountStatus().lastCheck(1).failed);
    EXPECT_EQ(form().accountStatus().lastCheck(1).count, 0);
    EXPECT_EQ(fake.tray.balloonsShown.size(), shown);
}

// The pushed check runs on the IDLE connection: Dovecot sees no login for it.
TEST_F(PushSchedule, PushedCheckLogsInNoMore)
{
    ASSERT_TRUE(waitForWatching(1));
    const qsizetype before = logins();
    ASSERT_EQ(before, 2) << "the first check and the IDLE connection";
    ASSERT_TRUE(server->deliver(u"jdupont"_qs, message("Pushed")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form().accountStatus().lastCheck(1).count == 2; }, 5000))
        << "no pushed check";
    EXPECT_EQ(logins(), before);
    EXPECT_TRUE(waitForWatching(1));
}

// Mail read in another program: the count follows at once and the notice that told of it is
// withdrawn, without waiting for a periodic check.
TEST_F(PushSchedule, MailReadElsewhereUpdatesTheCountAndWithdrawsTheNotice)
{
    ASSERT_TRUE(waitForWatching(1));
    fake.notifications.server = true;
    ASSERT_TRUE(server->deliver(u"jdupont"_qs, message("Pushed")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.notifications.shown.isEmpty(); }, 5000))
        << "no notice of the delivery";
    ASSERT_EQ(form().accountStatus().lastCheck(1).count, 2);
    // The next pushed check may come only after the spacing.
    QTest::qWait(CheckSchedule::PushSpacing.count());

    ASSERT_TRUE(server->addFlag(u"jdupont"_qs, u"\\Seen"_qs)) << server->error().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.notifications.closed == 1; }, 5000))
        << "the notice was not withdrawn";
    EXPECT_EQ(form().accountStatus().lastCheck(1).count, 0);
    EXPECT_EQ(fake.notifications.shown.size(), 1) << "reading mail brought a notice";
}

// A connection lost with its server comes back when the network does, and checks the account
// at once: mail delivered meanwhile is told without waiting for a periodic check.
TEST_F(PushSchedule, ConnectionBackChecksTheAccount)
{
    ASSERT_TRUE(waitForWatching(1));
    server->kill();
    ASSERT_TRUE(waitForWatching(0)) << "the connection did not drop with the server";
    ASSERT_TRUE(server->deliver(u"jdupont"_qs, message("While away")));
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    const qsizetype before = fake.tray.balloonsShown.size();
    // A server that is not ready yet gets another attempt soon.
    push().setFirstRetry(200ms);
    fake.network.set(NetworkState::Reach::Online);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.tray.balloonsShown.size() > before; }, 10000))
        << "no check when the connection came back";
    EXPECT_EQ(form().accountStatus().lastCheck(1).count, 2);
    EXPECT_EQ(logins(), 1) << "the check logged in apart from the connection that came back";
    EXPECT_TRUE(waitForWatching(1));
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

namespace {

// An IMAP server with an empty INBOX that takes one password alone, for any number of
// connections at once, and counts the logins it refused.
class OnePasswordServer : public QObject
{
public:
    explicit OnePasswordServer(QByteArray password)
        : m_password(std::move(password))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                greet(socket);
        });
    }

    QString field() const { return u"imap://127.0.0.1:%1"_qs.arg(m_server.serverPort()); }

    int refusedLogins = 0;
    int goodLogins = 0;

private:
    void greet(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine())
                answer(*socket, socket->readLine().trimmed());
        });
        socket->write("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR IDLE] ready\r\n");
    }

    void answer(QTcpSocket &socket, const QByteArray &line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray tag = words.first();
        const QByteArray command = words.value(1).toUpper();
        if (line == "DONE") {
            socket.write(m_idleTag + " OK idle done\r\n");
        } else if (command == "AUTHENTICATE" || command == "LOGIN") {
            const bool good = line.contains(m_password)
                || QByteArray::fromBase64(words.value(3)).endsWith('\0' + m_password);
            ++(good ? goodLogins : refusedLogins);
            socket.write(tag + (good ? " OK done" : " NO [AUTHENTICATIONFAILED] failed") + "\r\n");
        } else if (command == "EXAMINE" || command == "SELECT") {
            socket.write("* 0 EXISTS\r\n* OK [UIDVALIDITY 1] ok\r\n" + tag + " OK done\r\n");
        } else if (line.toUpper().contains("SEARCH")) {
            socket.write("* SEARCH\r\n" + tag + " OK done\r\n");
        } else if (command == "IDLE") {
            m_idleTag = tag;
            socket.write("+ idling\r\n");
        } else if (command == "LOGOUT") {
            socket.write("* BYE bye\r\n" + tag + " OK done\r\n");
            socket.disconnectFromHost();
        } else {
            socket.write(tag + " OK done\r\n");
        }
    }

    QTcpServer m_server;
    QByteArray m_password;
    QByteArray m_idleTag;
};

constexpr int ShortInterval = 2000;

class RefusedPassword : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        storeWatchedAccount(server.field());
        start();
        form().schedule().Timer1().setInterval(ShortInterval);
        form().schedule().push().setFirstRetry(100ms);
    }

    OnePasswordServer server { "n0uveau" };
};

} // namespace

// A server's lockout counts refused logins: after the first check's refusal only the periodic
// checks log in, one an interval, and the IDLE connection waits; the right password, typed in
// the settings window, brings it back.
TEST_F(RefusedPassword, AtMostOneRefusedLoginPerIntervalUntilTheSettingsChange)
{
    QElapsedTimer elapsed;
    elapsed.start();
    form().schedule().Timer2Timer();
    finishCheck();
    ASSERT_EQ(server.refusedLogins, 1);
    ASSERT_TRUE(form().schedule().Timer1().isActive());

    QTest::qWait(3 * ShortInterval + ShortInterval / 2);
    finishCheck();
    const int intervals = static_cast<int>(elapsed.elapsed() / ShortInterval);
    EXPECT_LE(server.refusedLogins, 1 + intervals)
        << "more than one refused login an interval over " << intervals << " intervals";
    EXPECT_GE(server.refusedLogins, intervals) << "the periodic checks stopped trying";
    EXPECT_EQ(form().schedule().push().watchingCount(), 0);
    EXPECT_EQ(server.goodLogins, 0);

    form().schedule().settingsWindowShown();
    Form2().ensureControls();
    Form2().Edit3->setText(u"n0uveau"_qs);
    form().schedule().resumeAfterSettings(SettingsClose::SaveOrCloseBox);
    form().schedule().Timer2Timer();
    finishCheck();
    EXPECT_FALSE(form().accountStatus().lastCheck(1).failed)
        << form().accountStatus().lastCheck(1).reason.toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form().schedule().push().watchingCount() == 1; }, 5000))
        << "the new password did not bring the IDLE connection back";
}

namespace {

// The way in for a self-signed server: a check by hand asks, "Oui" pins the certificate and the
// check learns that the server uses STARTTLS. Behind a relay, so that a man in the middle can
// take the server's place while the address stays.
class PushAfterTrust : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        Dovecot::Options options;
        options.tls = true;
        options.imap = true;
        server = std::make_unique<Dovecot>(options);
        ASSERT_TRUE(server->addUser(u"jdupont"_qs, u"s3cret"_qs, { message("Already here") })
            && server->start())
            << server->error().toStdString();
        relay = std::make_unique<RecordingRelay>(server->imapPort());
        storeWatchedAccount(u"imap://"_qs + relay->address());
        start();
        form().schedule().push().setFirstRetry(200ms);
    }

    std::unique_ptr<Dovecot> server;
    std::unique_ptr<RecordingRelay> relay;
};

} // namespace

// What the check by hand learnt applies at once to the IDLE connection: when a man in the
// middle that hides STARTTLS takes the server's place, its reconnection sends no password.
TEST_F(PushAfterTrust, ReconnectionToAServerThatHidesStarttlsSendsNoPassword)
{
    form().schedule().checkByHand();
    finishCheck();
    ASSERT_EQ(fake.prompts.texts(Prompts::Kind::CautiousConfirmation).size(), 1)
        << "the certificate was not asked about";
    ASSERT_FALSE(form().accountStatus().lastCheck(1).failed)
        << form().accountStatus().lastCheck(1).reason.toStdString();
    form().schedule().Timer2Timer();
    finishCheck();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form().schedule().push().watchingCount() == 1; }, 10000))
        << "no IDLE connection over STARTTLS with the pinned certificate";

    ScriptedServer middle(
        { ScriptedServer::says("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR IDLE] ready") });
    relay->setTarget(middle.port());
    relay->forget();
    server->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return middle.connectionCount() > 0; }, 5000))
        << "the IDLE connection did not come back";
    QTest::qWait(500);
    for (const QByteArray &line : middle.clientLines()) {
        EXPECT_FALSE(line.contains("AUTHENTICATE") || line.contains("LOGIN")) << line.toStdString();
    }
    EXPECT_FALSE(relay->fromClients().contains("s3cret"));
    EXPECT_FALSE(relay->fromClients().contains(QByteArray("\0jdupont\0s3cret", 15).toBase64()));
}
