/*
 * Runs MailCheck from end to end against one real mail server started for the whole suite, and
 * against scripted servers that misbehave. Each test fills the rig's configuration, calls start()
 * and spins the event loop until the completion callback reports. It then inspects the notices
 * collected in `shown`, the AccountStatus and the fake desktop's recorders. The pushed-check test
 * instead calls showPushedCheck directly, without starting a check.
 */
#include "MailCheckRig.h"
#include "support/Dovecot.h"
#include "support/ScriptedServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The first message has encoded-word headers. The next four are plain, one per number.
QList<QByteArray> fiveMessages()
{
    QList<QByteArray> messages {
        "From: =?UTF-8?B?QsOpcsOpbmljZSBDYXN0ZWxsYW5lLUR1Ym9pcyBkZSBMYXJvY2hl?= "
        "<berenice@example.org>\r\nSubject: =?UTF-8?Q?R=C3=A9union?=\r\n\r\nHi\r\n"
    };
    // Starts at 2, adding four messages to the first for a total of five.
    for (int i = 2; i <= 5; ++i)
        messages.append(
            QStringLiteral("From: Other <o%1@example.org>\r\nSubject: %1\r\n\r\nBody\r\n")
                .arg(i)
                .toUtf8());
    return messages;
}

// A sender name longer than 25 characters, and a subject split over two encoded-words. The
// expected display is in OneMessageShowsItsSenderAndSubject.
const QByteArray longNameMessage
    = "From: =?UTF-8?Q?Jos=C3=A9phine_de_Montmorency-Laval_Dupr=C3=A9?= "
      "<jo@example.org>\r\nSubject: =?UTF-8?B?RsO8bmY=?= "
      "=?UTF-8?B?IFplaWxlbg==?=\r\n\r\nBody\r\n";
// A bare address as sender and an empty subject, which the notice must show as "(vide)".
const QByteArray bareMessage = "From: bare@example.org\r\nSubject:\r\n\r\nHi\r\n";

struct Account
{
    QString title;
    QString login;
    QString password;
    QString server;
};

// The mail check on a configuration the tests fill in, and one Dovecot for the whole program.
class MailCheckTest : public MailCheckRig
{
protected:
    // The && chain stops at the first failing user or start. The error is kept so each test fails
    // in SetUp with the server's message, instead of running against no server.
    static void SetUpTestSuite()
    {
        server = std::make_unique<Dovecot>();
        const bool ready
            = server->addUser(QStringLiteral("five"), QStringLiteral("pass5"), fiveMessages())
            && server->addUser(QStringLiteral("none"), QStringLiteral("pass0"))
            && server->addUser(QStringLiteral("long"), QStringLiteral("passL"), { longNameMessage })
            && server->addUser(QStringLiteral("bare"), QStringLiteral("passB"), { bareMessage })
            && server->start();
        startError = ready ? QString() : server->error();
    }
    static void TearDownTestSuite() { server.reset(); }

    // The short reply and connect timeouts bound what a silent or endless server can cost. The
    // hostile test relies on this to finish in under 10 seconds.
    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        check.client().setReplyTimeout(500ms);
        check.client().setConnectTimeout(2000ms);
    }

    // The accounts as typed into the open settings window, from account 1 on.
    void watch(const QList<Account> &accounts)
    {
        // Index i fills account i + 1. Accounts past the list keep whatever an earlier call in the
        // same test put there.
        for (int i = 0; i < accounts.size(); ++i) {
            const Account &a = accounts[i];
            setAccount(i + 1, a.title, a.login, a.password, a.server);
        }
    }

    // An account on the shared server, which serves every user at one address.
    Account dovecot(const QString &title, const QString &login, const QString &password) const
    {
        return { title, login, password, server->address() };
    }

    // Runs one check to its end; false when it ended early.
    bool runCheck(CheckOrigin origin = CheckOrigin::ByHand)
    {
        // Shared with the callback, which may still come after a check that outlived the wait.
        auto completed = std::make_shared<std::optional<bool>>();
        // start() returns false when it refuses to start. The callback is told whether the check
        // ran to its end.
        EXPECT_TRUE(check.start(origin, [completed](bool ok) { *completed = ok; }));
        // qWaitFor runs the event loop until the callback has reported, or until 20 seconds pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return completed->has_value(); }, 20000));
        // A timed-out wait leaves no value, which counts as ended early.
        return completed->value_or(false);
    }

    static inline std::unique_ptr<Dovecot> server;
    static inline QString startError;
};

} // namespace

// The empty second account gets no line of its own. With mail on one account only, the text is the
// single-account summary and accountsWithMail lists only account 1.
TEST_F(MailCheckTest, FiveMessagesOnOneAccount)
{
    watch({ dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("pass5")),
        dovecot(QStringLiteral("Vide"), QStringLiteral("none"), QStringLiteral("pass0")) });
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    ASSERT_EQ(shown.size(), 1);
    const MailNotice &notice = shown.first();
    EXPECT_EQ(notice.title, QStringLiteral("Vous avez 5 messages"));
    EXPECT_EQ(notice.text,
        QStringLiteral("Plusieurs emails sont disponibles\rpour Perso\r\r"
                       "Cliquez sur cette bulle pour\rouvrir Courrier"));
    EXPECT_EQ(notice.checkFailure, AccountStatus::NoAccountFailed);
    EXPECT_EQ(status.CheckFailure(), AccountStatus::NoAccountFailed);
    EXPECT_EQ(notice.total, 5);
    EXPECT_EQ(notice.accountsWithMail, QList<int> { 1 });
}

// The accounts, client and sound of a configuration loaded from the store are checked as
// typed ones are.
TEST_F(MailCheckTest, StoredSettingsAreChecked)
{
    // A real file, so that the sound can play; its name contains a space.
    const QString sound = fake.makeFile(QStringLiteral("sounds/nouveau message.wav"));
    // Values written under the store's own setting names. Loading them again replaces what the rig
    // loaded.
    const QList<std::pair<QString, QString>> stored { { "06", "Alerte" }, { "07", sound },
        { "08", "Perso" }, { "09", "five" }, { "10", "pass5" }, { "11", server->address() },
        { "20", "verifcpt1" }, { "12", "Vide" }, { "13", "none" }, { "14", "pass0" },
        { "15", server->address() }, { "21", "lfjkdgs" } };
    for (const auto &[name, text] : stored)
        store.WriteSetting(name, text);
    ASSERT_TRUE(configuration.load(store));
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    EXPECT_EQ(lastNotice().title, QStringLiteral("Vous avez 5 messages"));
    EXPECT_EQ(lastNotice().text,
        QStringLiteral("Plusieurs emails sont disponibles\rpour Perso\r\r"
                       "Cliquez sur cette bulle pour\rouvrir Courrier"));
    EXPECT_EQ(fake.sound.played, QStringList { sound });
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(MailCheckTest, OneMessageShowsItsSenderAndSubject)
{
    struct Case
    {
        QString login;
        QString password;
        QString text;
    };
    // The long sender is cut to 25 characters and the two subject words are joined. A bare address
    // becomes the sender, and the empty subject reads "(vide)".
    const QList<Case> cases {
        { QStringLiteral("long"), QStringLiteral("passL"),
            QStringLiteral(
                "De : Joséphine de Montmoren...\rPour : Perso\rSujet : Fünf Zeilen\r\r") },
        { QStringLiteral("bare"), QStringLiteral("passB"),
            QStringLiteral("De : bare@example.org\rPour : Perso\rSujet : (vide)\r\r") },
    };
    // Only account 1 is replaced each round, and `shown` keeps growing, so the newest notice is
    // read with lastNotice().
    for (const Case &c : cases) {
        watch({ dovecot(QStringLiteral("Perso"), c.login, c.password) });
        ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
        EXPECT_EQ(lastNotice().title, QStringLiteral("Vous avez 1 message"));
        EXPECT_EQ(lastNotice().text,
            c.text + QStringLiteral("Cliquez sur cette bulle pour\rouvrir Courrier"));
        EXPECT_EQ(lastNotice().total, 1);
    }
}

TEST_F(MailCheckTest, NothingWaitingIsShownOnlyWhenAskedForByHand)
{
    watch({ dovecot(QStringLiteral("Vide"), QStringLiteral("none"), QStringLiteral("pass0")) });
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    EXPECT_TRUE(shown.isEmpty()) << "a periodic check handed over a notice of nothing";
    ASSERT_TRUE(runCheck(CheckOrigin::ByHand));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().title, QStringLiteral("Vous n'avez rien reçu"));
    EXPECT_EQ(shown.first().text, QStringLiteral("Aucun email n'est disponible"));
    EXPECT_EQ(shown.first().total, 0);
}

TEST_F(MailCheckTest, WrongPasswordFailsTheAccount)
{
    // With both passwords wrong, every account failed, yet a notice is still handed over. Giving
    // the second account valid credentials turns this into a partial failure, whose paragraph
    // names "Perso".
    watch({ dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("wrong")),
        dovecot(QStringLiteral("Vide"), QStringLiteral("none"), QStringLiteral("nope")) });
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    EXPECT_EQ(status.CheckFailure(), AccountStatus::EveryAccountFailed);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().checkFailure, AccountStatus::EveryAccountFailed);
    watch({ dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("wrong")),
        dovecot(QStringLiteral("Vide"), QStringLiteral("long"), QStringLiteral("passL")) });
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    EXPECT_EQ(status.CheckFailure(), AccountStatus::SomeAccountsFailed);
    EXPECT_EQ(lastNotice().checkFailure, AccountStatus::SomeAccountsFailed);
    EXPECT_TRUE(lastNotice().text.endsWith(QStringLiteral("compte(s) :\rPerso\r")));
}

// A hostile first server costs at most its time-outs; the other two accounts are still checked.
TEST_F(MailCheckTest, HostileFirstServerDoesNotStopTheOthers)
{
    // Scripts that greet and fall silent, repeat a greeting text without end, stream header lines
    // without end after CAPA, or refuse the greeting. Each must fail only account 1 and leave its
    // zero line in the text, while 5 + 1 messages come from the others.
    const QList<QList<ScriptedServer::Step>> hostile {
        { ScriptedServer::says("+OK hi") }, // then silent
        { ScriptedServer::endlessly("+OK aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") },
        { ScriptedServer::says("+OK hi"), ScriptedServer::hears("CAPA"),
            ScriptedServer::endlessly("X-HEADER: bbbbbbbbbbbbbbbbbbbbbbbbbb\r\n") },
        { ScriptedServer::says("-ERR go away"), ScriptedServer::hears("QUIT"),
            ScriptedServer::says("+OK") },
    };
    for (const auto &script : hostile) {
        // Built in the loop, so each script gets its own server and address, and the server is
        // gone after each round.
        ScriptedServer first(script);
        watch({ { QStringLiteral("Hostile"), QStringLiteral("a"), QStringLiteral("b"),
                    first.address() },
            dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("pass5")),
            dovecot(QStringLiteral("Club"), QStringLiteral("long"), QStringLiteral("passL")) });
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
        EXPECT_LT(elapsed.elapsed(), 10000);
        EXPECT_EQ(status.CheckFailure(), AccountStatus::SomeAccountsFailed);
        EXPECT_EQ(lastNotice().title, QStringLiteral("Vous avez 6 messages"));
        EXPECT_TRUE(lastNotice().text.startsWith(
            QStringLiteral("Hostile : 0 message(s)\rPerso : 5 message(s)\rClub : 1 message(s)\r")));
    }
}

// A refused QUIT ends the whole check: later accounts are not contacted and nothing is composed.
TEST_F(MailCheckTest, ClosingErrorEndsTheWholeCheck)
{
    // Refusing CAPA makes the client log in with USER and PASS. The session succeeds up to STAT,
    // and only the refused QUIT ends the whole check.
    ScriptedServer first({ ScriptedServer::says("+OK hi"), ScriptedServer::hears("CAPA"),
        ScriptedServer::says("-ERR no"), ScriptedServer::hears("USER a"),
        ScriptedServer::says("+OK"), ScriptedServer::hears("PASS b"), ScriptedServer::says("+OK"),
        ScriptedServer::hears("STAT"), ScriptedServer::says("+OK 0 0"),
        ScriptedServer::hears("QUIT"), ScriptedServer::says("-ERR not now") });
    ScriptedServer second({ ScriptedServer::says("+OK hi") });
    watch({ { QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b"), first.address() },
        { QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"), second.address() } });
    EXPECT_FALSE(runCheck(CheckOrigin::ByHand));
    EXPECT_EQ(second.connectionCount(), 0);
    EXPECT_TRUE(shown.isEmpty());
    const QStringList errors = fake.prompts.texts(Prompts::Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("not now"))) << errors.first().toStdString();
    EXPECT_FALSE(check.isRunning());
}

TEST_F(MailCheckTest, SoundPlaysOnlyWhenMailWaitsAndTheFileExists)
{
    // No sound plays when nothing waits, when the file has been deleted, or when sound is off. It
    // plays exactly once when mail arrives, and a missing file raises no prompt.
    const QString sound = fake.makeFile(QStringLiteral("sounds/nouveau message.wav"));
    configuration.soundOn = true;
    configuration.soundFile = sound;
    watch({ dovecot(QStringLiteral("Vide"), QStringLiteral("none"), QStringLiteral("pass0")) });
    ASSERT_TRUE(runCheck(CheckOrigin::ByHand));
    EXPECT_TRUE(fake.sound.played.isEmpty());
    watch({ dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("pass5")) });
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    EXPECT_EQ(fake.sound.played, QStringList { sound });
    EXPECT_TRUE(fake.sound.playedAlongside.isEmpty()) << "the mail sound cuts off the one playing";
    configuration.soundFile = fake.path(QStringLiteral("sounds/deleted.wav"));
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    configuration.soundOn = false;
    configuration.soundFile = sound;
    ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
    EXPECT_EQ(fake.sound.played.size(), 1);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(MailCheckTest, ClientNameFollowsTheLiveChoice)
{
    watch({ dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("pass5")) });
    using Client = Configuration::MailClient;
    const QList<std::pair<Client, QString>> cases {
        { Client::OutlookExpress, QStringLiteral("Outlook Express") },
        { Client::ThunderBird, QStringLiteral("ThunderBird") },
        { Client::Other, QStringLiteral("votre logiciel de messagerie") },
    };
    // With no name typed, the "Other" client gets the generic phrase. The client is read at each
    // check, not at load.
    configuration.otherClientName.clear();
    for (const auto &[client, name] : cases) {
        configuration.mailClient = client;
        ASSERT_TRUE(runCheck(CheckOrigin::Periodic));
        EXPECT_TRUE(lastNotice().text.endsWith(QStringLiteral("\rouvrir ") + name))
            << name.toStdString();
    }
}

TEST_F(MailCheckTest, ASecondRequestWhileCheckingIsNotStarted)
{
    // Greets, then stays silent, so the check is still waiting on it when the second start() is
    // tried.
    ScriptedServer slow({ ScriptedServer::says("+OK hi") });
    watch({ { QStringLiteral("Lent"), QStringLiteral("a"), QStringLiteral("b"), slow.address() } });
    auto completed = std::make_shared<std::optional<bool>>();
    ASSERT_TRUE(check.start(CheckOrigin::ByHand, [completed](bool ok) { *completed = ok; }));
    EXPECT_TRUE(check.isRunning());
    // A refused start adds no second connection, which is why the server sees one.
    EXPECT_FALSE(check.start(CheckOrigin::ByHand));
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed->has_value(); }, 10000));
    EXPECT_EQ(slow.connectionCount(), 1);
}

// A warning told in the middle of a check goes to a box that holds nothing up: the check runs to
// its end and hands over its notice while the box waits, and the next check does not tell again.
TEST_F(MailCheckTest, KnownServersWarningHoldsNoCheck)
{
    // Writes a known-servers file at the default path that other users may read and write. The
    // warning about it must go to the non-blocking `notified` list only once over two checks.
    QFile file(KnownServers::defaultPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("stls mail.example:110\n") > 0);
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadOther | QFileDevice::WriteOther));
    watch({ dovecot(QStringLiteral("Perso"), QStringLiteral("five"), QStringLiteral("pass5")) });

    ASSERT_TRUE(runCheck());
    ASSERT_TRUE(runCheck());
    EXPECT_EQ(shown.size(), 2) << "a check did not hand over its notice";
    EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "a box held the check";
    ASSERT_EQ(fake.prompts.notified.size(), 1);
    EXPECT_EQ(fake.prompts.notified.first().kind, Prompts::Kind::Warning);
    EXPECT_TRUE(fake.prompts.notified.first().text.contains(KnownServers::defaultPath()));
    // Removed so later tests start without it.
    file.remove();
}

namespace {

// What the IDLE connection of an account found, and what the mail check makes of it.
struct Pushed
{
    const char *name;
    mail::Account account;
    int count;
    QByteArray header;
    QString title; // of the notice; empty for none
    QString text;
    // Account number 1 to 3 whose last check the push updates.
    int statusAccount; // whose last check it is; 0 for none
    bool readElsewhere;
};

mail::Account pushedAccount(const QString &login, const QString &password)
{
    // Both configured accounts use the same server text, so login and password tell them apart.
    // "eve"/"e" is account 1 and "ana"/"a" is account 2, while a password of "old" matches
    // neither.
    return { u"imap://127.0.0.1:143"_qs, login, password };
}

} // namespace

// A pushed check is of one account: its notice names that account alone, as a periodic check
// of it would, the other accounts' last checks and the failure of the last whole check stay,
// and a count of 0 tells that its mail was read elsewhere.
TEST_F(MailCheckTest, PushedCheckTellsOfItsAccountAlone)
{
    const Pushed cases[] = {
        { "one unseen on the second account", pushedAccount(u"ana"_qs, u"a"_qs), 1,
            "From: Ana <ana@example.org>\r\nSubject: Salut\r\n\r\n", u"Vous avez 1 message"_qs,
            u"De : Ana\rPour : Travail\rSujet : Salut\r\rCliquez sur cette bulle pour\r"
            u"ouvrir Courrier"_qs,
            2, false },
        { "three unseen on the first", pushedAccount(u"eve"_qs, u"e"_qs), 3,
            "From: Eve <eve@example.org>\r\n\r\n", u"Vous avez 3 messages"_qs,
            u"Plusieurs emails sont disponibles\rpour Perso\r\rCliquez sur cette bulle pour\r"
            u"ouvrir Courrier"_qs,
            1, false },
        { "all read", pushedAccount(u"ana"_qs, u"a"_qs), 0, {}, {}, {}, 2, true },
        { "an account no longer set so", pushedAccount(u"ana"_qs, u"old"_qs), 4, {}, {}, {}, 0,
            false },
    };
    for (const Pushed &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every last check and sets a partial failure, so the case can show the push
        // touches only its own account and leaves the failure code alone.
        for (int account = 1; account <= 3; ++account)
            status.setLastCheck(account, {});
        status.setCheckFailure(AccountStatus::SomeAccountsFailed);
        shown.clear();
        setAccount(1, u"Perso"_qs, u"eve"_qs, u"e"_qs, u"imap://127.0.0.1:143"_qs);
        setAccount(2, u"Travail"_qs, u"ana"_qs, u"a"_qs, u"imap://127.0.0.1:143"_qs);
        // Records each mailReadElsewhere emission. The first argument is the account number.
        QSignalSpy read(&check, &MailCheck::mailReadElsewhere);
        mail::Outcome outcome;
        outcome.count = c.count;
        mail::HeaderHolder header;
        header.setHeader(c.header);

        // Returns without starting a check, so no check is running afterwards.
        check.showPushedCheck(c.account, outcome, header);
        EXPECT_FALSE(check.isRunning());
        ASSERT_EQ(shown.size(), c.title.isEmpty() ? 0 : 1);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(shown.first().title, c.title);
            EXPECT_EQ(shown.first().text, c.text);
            EXPECT_EQ(shown.first().total, c.count);
            EXPECT_EQ(shown.first().accountsWithMail, QList<int> { c.statusAccount });
        }
        for (int account = 1; account <= 3; ++account) {
            // Only the pushed account's last check is marked done. With no matching account, none
            // is.
            EXPECT_EQ(status.lastCheck(account).done, account == c.statusAccount) << account;
        }
        if (c.statusAccount != 0) {
            EXPECT_EQ(status.lastCheck(c.statusAccount).count, c.count);
        }
        EXPECT_EQ(status.CheckFailure(), AccountStatus::SomeAccountsFailed);
        EXPECT_EQ(read.size(), c.readElsewhere ? 1 : 0);
        if (c.readElsewhere) {
            EXPECT_EQ(read.front().front().toInt(), c.statusAccount);
        }
    }
}
