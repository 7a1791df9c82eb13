#include "MailCheckRig.h"
#include "support/Dovecot.h"
#include "support/RecordingRelay.h"
#include "support/ScriptedServer.h"

#include "app/AccountFailure.h"
#include "settings/MainPictures.h"
#include "settings/TForm2.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The mail check against servers whose TLS the system cannot vouch for: what it asks, what it
// pins and remembers, and what the user reads on the account's check box when it fails.

using namespace std::chrono_literals;

namespace {

const QList<QByteArray> TwoMessages {
    "From: Anna <anna@example.org>\r\nSubject: Un\r\n\r\nBody\r\n",
    "From: Bob <bob@example.org>\r\nSubject: Deux\r\n\r\nBody\r\n",
};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Who started a check: the user ("Vérifier..."), the periodic timer, or the first-check timer.
enum class Origin { ByUser, Periodic, FirstCheck };

class MailCheckTls : public MailCheckRig
{
protected:
    // A Dovecot whose self-signed certificate no CA list holds, and one without TLS at all.
    static void SetUpTestSuite()
    {
        tlsServer = std::make_unique<Dovecot>(Dovecot::Options { true, false });
        plainServer = std::make_unique<Dovecot>();
        const bool ready = tlsServer->addUser(u"two"_qs, u"pass2"_qs, TwoMessages)
            && plainServer->addUser(u"two"_qs, u"pass2"_qs, TwoMessages) && tlsServer->start()
            && plainServer->start();
        startError = ready ? QString() : tlsServer->error() + plainServer->error();
    }
    static void TearDownTestSuite()
    {
        tlsServer.reset();
        plainServer.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        QFile::remove(KnownServers::defaultPath());
        ASSERT_TRUE(fake.prompts.shown.isEmpty()) << "a set-up program asks nothing";
        check.client().setReplyTimeout(1500ms);
        check.client().setConnectTimeout(3000ms);
    }

    void watchAccount1(const QString &server, const QString &password = u"pass2"_qs)
    {
        setAccount(1, u"Perso"_qs, u"two"_qs, password, server);
    }

    // Runs one check to its end.
    void runCheck(Origin origin)
    {
        if (origin == Origin::ByUser)
            check.markAskedByUser();
        const CheckOrigin kind
            = origin == Origin::Periodic ? CheckOrigin::Periodic : CheckOrigin::ByHand;
        auto completed = std::make_shared<bool>(false);
        ASSERT_TRUE(check.start(kind, [completed](bool) { *completed = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return *completed; }, 30000));
    }

    // What the check box of account 1 tells of its last check.
    QString tip() const { return status.tip(1); }

    // The tool tip of an account's check box in a settings window made now, as each close of
    // the window makes a new one.
    QString tipOnNewSettingsWindow(int account)
    {
        Configuration loaded;
        MainPictures pictures;
        TForm2 window(desktop, store, loaded, status, pictures);
        window.FormCreate();
        window.ensureControls();
        const QCheckBox *boxes[] = { window.CheckBox1, window.CheckBox2, window.CheckBox3 };
        return boxes[account - 1]->toolTip();
    }

    static QString key(const RecordingRelay &relay) { return relay.address(); }

    static QByteArray serverFingerprint()
    {
        return mail::certificateFingerprint(tlsServer->certificate());
    }

    static inline std::unique_ptr<Dovecot> tlsServer;
    static inline std::unique_ptr<Dovecot> plainServer;
    static inline QString startError;
};

// The tool tip of a failed account: the time of the check and the reason, nothing else.
::testing::AssertionResult tipSays(const QString &tip, const QString &reason)
{
    const QRegularExpression pattern(u"^Dernière vérification \\(\\d\\d:\\d\\d\\) : "_qs
        + QRegularExpression::escape(reason) + u'$');
    if (pattern.match(tip).hasMatch())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "tool tip \"" << tip.toStdString() << "\"";
}

TEST_F(MailCheckTls, ByHandCheckAsksOnceAndOuiPinsTheCertificateForLaterChecks)
{
    RecordingRelay relay(tlsServer->port());
    watchAccount1(relay.address());
    fake.prompts.answers = { true };

    runCheck(Origin::ByUser);

    ASSERT_EQ(fake.prompts.shown.size(), 1);
    EXPECT_EQ(fake.prompts.shown.front().kind, Prompts::Kind::CautiousConfirmation);
    const QString question = fake.prompts.shown.front().text;
    for (const QString &part :
        { u"Le serveur "_qs + key(relay), fingerprintText(serverFingerprint()),
            u"Sujet : «\u00A0localhost\u00A0»"_qs, u"Émetteur : «\u00A0localhost\u00A0»"_qs,
            u"Valide du "_qs, u"Faire confiance à ce certificat pour ce serveur ?"_qs })
        EXPECT_TRUE(question.contains(part))
            << question.toStdString() << "\nlacks " << part.toStdString();
    EXPECT_EQ(status.CheckFailure(), 0);
    EXPECT_EQ(lastNotice().total, 2);
    EXPECT_TRUE(tip().isEmpty()) << tip().toStdString();
    EXPECT_FALSE(relay.fromClients().contains("pass2"));

    const QString remembered = readAll(KnownServers::defaultPath());
    EXPECT_TRUE(remembered.contains(u"\nstls "_qs + key(relay) + u'\n'))
        << remembered.toStdString();
    EXPECT_TRUE(remembered.contains(u"\npin "_qs + key(relay) + u' '
        + QString::fromLatin1(serverFingerprint().toHex()) + u'\n'))
        << remembered.toStdString();
    // Owner and user bits alike, as the owner runs the test: nothing for the group or others.
    EXPECT_EQ(QFileInfo(KnownServers::defaultPath()).permissions(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(QFileInfo(KnownServers::defaultPath()).path()).permissions(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    runCheck(Origin::Periodic);
    EXPECT_EQ(fake.prompts.shown.size(), 1) << "a periodic check asked";
    EXPECT_EQ(status.CheckFailure(), 0);
    EXPECT_EQ(lastNotice().total, 2);
    EXPECT_FALSE(relay.fromClients().contains("pass2"));
}

TEST_F(MailCheckTls, AnswerNonFailsTheAccountAndPinsNothing)
{
    RecordingRelay relay(tlsServer->port());
    watchAccount1(relay.address());
    fake.prompts.answers = { false };

    runCheck(Origin::ByUser);

    EXPECT_EQ(fake.prompts.shown.size(), 1);
    EXPECT_EQ(status.CheckFailure(), 1);
    EXPECT_TRUE(tipSays(tip(), u"certificat non reconnu par le système"_qs));
    EXPECT_FALSE(readAll(KnownServers::defaultPath()).contains(u"pin "_qs));
    EXPECT_FALSE(relay.fromClients().contains("USER"));
    EXPECT_FALSE(relay.fromClients().contains("pass2"));
}

// Only "Vérifier..." may ask: a periodic check and the first check after start fail quietly.
TEST_F(MailCheckTls, ChecksNotAskedForByTheUserNeverAsk)
{
    RecordingRelay relay(tlsServer->port());
    watchAccount1(relay.address());
    for (const Origin origin : { Origin::Periodic, Origin::FirstCheck }) {
        runCheck(origin);
        EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "origin " << int(origin);
        EXPECT_EQ(status.CheckFailure(), 1) << "origin " << int(origin);
        EXPECT_TRUE(tipSays(tip(), u"certificat non reconnu par le système"_qs));
    }
    EXPECT_FALSE(QFile::exists(KnownServers::defaultPath())
        && readAll(KnownServers::defaultPath()).contains(u"pin "_qs));
}

// A pinned certificate that changes fails every check; the next check by hand shows both
// fingerprints and asks again.
TEST_F(MailCheckTls, ChangedCertificateFailsAndTheNextCheckByHandAsksAgain)
{
    RecordingRelay relay(tlsServer->port());
    watchAccount1(relay.address());
    const QByteArray earlier(32, '\x11');
    known.pin(key(relay), earlier);

    runCheck(Origin::Periodic);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    EXPECT_EQ(status.CheckFailure(), 1);
    EXPECT_TRUE(tipSays(tip(), u"le certificat du serveur a changé"_qs));

    fake.prompts.answers = { true };
    runCheck(Origin::ByUser);
    ASSERT_EQ(fake.prompts.shown.size(), 1);
    const QString question = fake.prompts.shown.front().text;
    EXPECT_TRUE(question.startsWith(
        u"Ooops ! Le certificat du serveur "_qs + key(relay) + u" a changé."_qs))
        << question.toStdString();
    EXPECT_TRUE(question.contains(fingerprintText(earlier)));
    EXPECT_TRUE(question.contains(fingerprintText(serverFingerprint())));
    EXPECT_EQ(status.CheckFailure(), 0);
    EXPECT_TRUE(tip().isEmpty());
    known.reload();
    EXPECT_EQ(known.pinnedCertificate(key(relay)), serverFingerprint());
}

// Once a server completed STLS, a server at that address without it gets no login; forgetting
// the server (deleting the file) lets the plain login through again.
TEST_F(MailCheckTls, ServerThatStopsOfferingStlsGetsNoPassword)
{
    RecordingRelay relay(tlsServer->port());
    watchAccount1(relay.address());
    known.pin(key(relay), serverFingerprint());
    runCheck(Origin::Periodic);
    ASSERT_EQ(status.CheckFailure(), 0);

    relay.setTarget(plainServer->port());
    relay.forget();
    runCheck(Origin::Periodic);
    EXPECT_EQ(status.CheckFailure(), 1);
    EXPECT_EQ(relay.fromClients(), "CAPA\r\nQUIT\r\n");
    EXPECT_TRUE(tipSays(tip(), u"le serveur ne propose plus STLS, mot de passe non envoyé"_qs));
    EXPECT_TRUE(fake.prompts.shown.isEmpty());

    ASSERT_TRUE(QFile::remove(KnownServers::defaultPath()));
    runCheck(Origin::Periodic);
    EXPECT_EQ(status.CheckFailure(), 0);
    EXPECT_TRUE(relay.fromClients().contains("PASS pass2"));
}

// Each kind of failure reaches the account's check box as a short reason, kept when the
// settings window is replaced, and gone after a check of that account succeeds.
TEST_F(MailCheckTls, FailureReasonReachesTheCheckBoxTip)
{
    ScriptedServer silent({ ScriptedServer::says("+OK hi") });
    ScriptedServer garbled({ ScriptedServer::says("HELLO"), ScriptedServer::hears("QUIT"),
        ScriptedServer::says("+OK") });
    // Servers that say why they refuse: the account fails all the same.
    ScriptedServer delaying({ ScriptedServer::says("+OK"), ScriptedServer::hears("CAPA"),
        ScriptedServer::says("-ERR"), ScriptedServer::hears("USER two"),
        ScriptedServer::says("+OK"), ScriptedServer::hears("PASS pass2"),
        ScriptedServer::says("-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart"),
        ScriptedServer::hears("QUIT"), ScriptedServer::says("+OK") });
    ScriptedServer busy({ ScriptedServer::says("-ERR [IN-USE] Mailbox in use"),
        ScriptedServer::hears("QUIT"), ScriptedServer::says("+OK") });
    const struct
    {
        QString server;
        QString password;
        QString reason;
    } cases[] {
        { plainServer->address(), u"wrong"_qs,
            u"mot de passe refusé par le serveur\n"_qs + clearPasswordNote(mail::Protocol::Pop3) },
        { u"127.0.0.1:%1"_qs.arg(closedPort()), u"pass2"_qs,
            u"connexion refusée par le serveur"_qs },
        { silent.address(), u"pass2"_qs, u"le serveur ne répond pas (délai dépassé)"_qs },
        { garbled.address(), u"pass2"_qs, u"réponse du serveur incorrecte"_qs },
        { delaying.address(), u"pass2"_qs,
            u"connexions trop rapprochées, le serveur demande d'attendre\n"_qs
                + clearPasswordNote(mail::Protocol::Pop3) },
        { busy.address(), u"pass2"_qs, u"boîte aux lettres occupée par un autre logiciel"_qs },
        { u"pop3s://"_qs, u"pass2"_qs, u"adresse du serveur invalide"_qs },
        // A name no resolver can know, so that the answer does not hang on the network.
        { u"nowhere..invalid"_qs, u"pass2"_qs, u"serveur introuvable"_qs },
        { u"pop3s://localhost:%1"_qs.arg(tlsServer->tlsPort()), u"pass2"_qs,
            u"certificat non reconnu par le système"_qs },
    };
    for (const auto &failing : cases) {
        watchAccount1(failing.server, failing.password);
        runCheck(Origin::Periodic);
        EXPECT_EQ(status.CheckFailure(), 1) << failing.server.toStdString();
        EXPECT_TRUE(tipSays(tip(), failing.reason)) << failing.server.toStdString();
        EXPECT_TRUE(tipSays(tipOnNewSettingsWindow(1), failing.reason))
            << "not on the check box of a new settings window";

        // The plain server offers no STLS: that the password went in clear is all there is
        // left to tell.
        watchAccount1(plainServer->address());
        runCheck(Origin::Periodic);
        EXPECT_EQ(status.CheckFailure(), 0);
        EXPECT_TRUE(tipSays(tip(), clearPasswordNote(mail::Protocol::Pop3)));
    }
    EXPECT_TRUE(status.tip(2).isEmpty());
    EXPECT_TRUE(tipOnNewSettingsWindow(2).isEmpty());
    EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "a periodic check asked or reported";
}

// Where the password went in clear, the check succeeds, and the check box and the log say so
// after each such check; over STLS they say nothing.
TEST_F(MailCheckTls, PasswordSentInClearIsToldAfterEachCheckAndNotOverStls)
{
    QStringList logged;
    static QStringList *log = nullptr;
    log = &logged;
    QLoggingCategory::setFilterRules(u"tarvemo.check.debug=true"_qs);
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &message) {
            if (QLatin1String(context.category) == QLatin1String("tarvemo.check"))
                log->append(message);
        });
    const auto clearLines
        = [&] { return logged.filter(clearPasswordNote(mail::Protocol::Pop3)).size(); };
    // A server without STLS, for two checks in a row.
    const ScriptedServer::Step steps[] { ScriptedServer::says("+OK ready"),
        ScriptedServer::hears("CAPA"), ScriptedServer::says("+OK"), ScriptedServer::says("USER"),
        ScriptedServer::says("."), ScriptedServer::hears("USER two"), ScriptedServer::says("+OK"),
        ScriptedServer::hears("PASS pass2"), ScriptedServer::says("+OK"),
        ScriptedServer::hears("STAT"), ScriptedServer::says("+OK 0 0"),
        ScriptedServer::hears("QUIT"), ScriptedServer::says("+OK"), ScriptedServer::closes() };
    ScriptedServer noStls(QList<ScriptedServer::Step>(std::begin(steps), std::end(steps)));
    watchAccount1(noStls.address());
    for (int round = 1; round <= 2; ++round) {
        status.setLastCheck(1, {});
        runCheck(Origin::Periodic);
        EXPECT_EQ(status.CheckFailure(), 0) << "round " << round;
        EXPECT_TRUE(tipSays(tip(), clearPasswordNote(mail::Protocol::Pop3))) << "round " << round;
        EXPECT_EQ(clearLines(), round) << logged.join(u'\n').toStdString();
    }
    EXPECT_TRUE(noStls.mismatches().isEmpty()) << noStls.mismatches().join(u'\n').toStdString();

    RecordingRelay relay(tlsServer->port());
    watchAccount1(relay.address());
    known.pin(key(relay), serverFingerprint());
    runCheck(Origin::Periodic);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    EXPECT_EQ(status.CheckFailure(), 0);
    EXPECT_TRUE(tip().isEmpty()) << tip().toStdString();
    EXPECT_EQ(clearLines(), 2) << "over STLS the log speaks of a password in clear";
    EXPECT_TRUE(relay.fromClients().startsWith("CAPA\r\nSTLS\r\n"));
}

} // namespace
