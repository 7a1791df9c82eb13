// When the program announces mail and failures, over POP3 and IMAP against Dovecot: the real
// main window, its schedule's check handlers, its tray icon and its notices on recorded desktop
// services, with and without "N'annoncer que les nouveaux messages".
#include "support/Dovecot.h"
#include "support/MainWindowFixture.h"

#include "settings/TForm2.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

QByteArray message(const QByteArray &subject)
{
    return "From: Alice <alice@example.org>\r\nSubject: " + subject + "\r\n\r\nHello\r\n";
}

struct Mode
{
    const char *name;
    bool imap;
    bool newMailOnly;
};

void PrintTo(const Mode &mode, std::ostream *out)
{
    *out << mode.name;
}

class NoticeRules : public MainWindowFixture, public ::testing::WithParamInterface<Mode>
{
protected:
    static void SetUpTestSuite()
    {
        Dovecot::Options options;
        options.imap = true;
        server = std::make_unique<Dovecot>(options);
        bool ready = true;
        for (const char *login : { "pop-on", "pop-off", "imap-on", "imap-off" })
            ready = ready && server->addUser(QLatin1String(login), QStringLiteral("s3cret"));
        ready = ready && server->start();
        startError = ready ? QString() : server->error();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(startError.isEmpty()) << startError.toStdString(); }

    QString login() const
    {
        return QString::fromLatin1(GetParam().imap ? "imap-" : "pop-")
            + QLatin1String(GetParam().newMailOnly ? "on" : "off");
    }

    // The program as the user left it: account 1 on this mode's mailbox, no check of its own.
    void startProgram()
    {
        start();
        form().schedule().suspendChecks();
    }

    void restartProgram()
    {
        stop();
        startProgram();
    }

    void periodicCheck()
    {
        form().schedule().Timer1Timer();
        finishCheck();
    }

    // The first check of a run, which shows its result as a check by hand does.
    void firstCheck()
    {
        form().schedule().Timer2Timer();
        finishCheck();
        form().schedule().suspendChecks();
    }

    void typePassword(const QString &password)
    {
        TForm2 &settings = Form2();
        settings.ensureControls();
        settings.Edit3->setText(password);
    }

    qsizetype notices() const { return fake.notifications.shown.size(); }
    QString tip() const { return fake.tray.updates.last().tip; }
    bool failureMarked() const
    {
        const QImage picture = fake.tray.updates.last()
                                   .icon.pixmap(QSize(16, 16), 1.0)
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
        return picture.pixel(13, 2) == qRgba(200, 24, 24, 255);
    }

    static inline std::unique_ptr<Dovecot> server;
    static inline QString startError;
};

const QString refusal = QStringLiteral("Maison : mot de passe refusé par le serveur");

// deliver → 1 notice; 3 checks with nothing new → 0 with the option, 3 without; restart → 0
// with the option; wrong password twice → the mark and the tip (the failure announced once
// with the option, at each check without); fixed → cleared.
TEST_P(NoticeRules, NewMailFailuresAndTheTray)
{
    const Mode mode = GetParam();
    const QString field = mode.imap ? server->imapAddress() : server->address();
    storeWatchedAccount(
        field, { { "09", login() }, { "NouveauxSeulement", mode.newMailOnly ? "Oui" : "Non" } });
    fake.notifications.server = true;
    startProgram();
    ASSERT_EQ(form().configuration().newMailOnly, mode.newMailOnly);

    struct Step
    {
        const char *what;
        std::function<void()> act;
        qsizetype noticesWithOption;
        qsizetype noticesWithout;
        bool marked;
    };
    const QList<Step> steps {
        { "deliver, then a check",
            [&] {
                ASSERT_TRUE(server->deliver(login(), message("Un")));
                periodicCheck();
            },
            1, 1, false },
        { "3 checks with nothing new",
            [&] {
                for (int i = 0; i < 3; ++i)
                    periodicCheck();
            },
            0, 3, false },
        { "restart, first check",
            [&] {
                restartProgram();
                firstCheck();
            },
            0, 1, false },
        { "one more delivery",
            [&] {
                ASSERT_TRUE(server->deliver(login(), message("Deux")));
                periodicCheck();
            },
            1, 1, false },
        { "wrong password, one check",
            [&] {
                typePassword(QStringLiteral("faux"));
                periodicCheck();
            },
            1, 1, false },
        { "wrong password, second check", [&] { periodicCheck(); }, 0, 1, true },
        { "wrong password, third check", [&] { periodicCheck(); }, 0, 1, true },
        { "password fixed",
            [&] {
                typePassword(QStringLiteral("s3cret"));
                periodicCheck();
            },
            0, 1, false },
    };
    for (const Step &step : steps) {
        const qsizetype before = notices();
        step.act();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(
            notices() - before, mode.newMailOnly ? step.noticesWithOption : step.noticesWithout)
            << step.what;
        EXPECT_EQ(failureMarked(), step.marked) << step.what;
        EXPECT_EQ(tip().contains(refusal), step.marked) << step.what << ": " << tip().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Dovecot, NoticeRules,
    ::testing::Values(Mode { "pop3_new_mail_only", false, true },
        Mode { "pop3_every_check", false, false }, Mode { "imap_new_mail_only", true, true },
        Mode { "imap_every_check", true, false }),
    [](const ::testing::TestParamInfo<Mode> &mode) { return std::string(mode.param.name); });

} // namespace
