// Opening the mail client from a double click on the icon, a click on a balloon and a click on
// the popup window, with the warnings when it cannot be done.
#include "support/MainWindowFixture.h"

#include "notify/TForm3.h"
#include "settings/TForm2.h"

#include <QFile>
#include <QRadioButton>
#include <QTest>

namespace {

// Shown for a double click on the icon when the "Autre" program is gone, and for every form when
// no client was ever chosen. It begins with a line break.
const QString noClientDefined = QStringLiteral("\rAucun logiciel de messagerie n'a été défini !");
// The notice forms' warning for a missing "Autre" program. Its line breaks differ from
// startFailed, so the two cannot be swapped.
const QString otherClientMissing = QStringLiteral(
    "Impossible d'ouvrir le logiciel de messagerie sélectionné !\rVérifiez qu'il est bien "
    "installé sur votre ordinateur. Sinon\rutilisez l'option \"Autre / Nom\" pour le "
    "sélectionner.");
// Shown when the shell reports that the start failed, whichever form asked.
const QString startFailed = QStringLiteral(
    "Impossible d'ouvrir le logiciel de messagerie sélectionné !\rVérifiez qu'il est bien "
    "installé sur votre ordinateur.\rSinon sélectionnez-le avec l'option \"Autre / Nom\".");

// The four ways a user can ask for the mail client; ServerNotice is a click on the notification
// server's notice.
enum class Click { IconDoubleClick, Balloon, Popup, ServerNotice };

// The order matters: DeletedOtherProgramWarnsByForm pairs expected[i] with allClicks[i], so
// IconDoubleClick must stay first.
const Click allClicks[]
    = { Click::IconDoubleClick, Click::Balloon, Click::Popup, Click::ServerNotice };
// Every form except the icon double click, that is, those tied to a notice on screen.
const Click noticeClicks[] = { Click::Balloon, Click::Popup, Click::ServerNotice };

// Labels a click for SCOPED_TRACE; Popup falls to the default branch.
const char *nameOf(Click click)
{
    switch (click) {
    case Click::IconDoubleClick:
        return "double click on the icon";
    case Click::Balloon:
        return "click on a balloon";
    case Click::ServerNotice:
        return "click on the notification server's notice";
    default:
        return "click on the popup window";
    }
}

class MailClientLauncherTest : public MainWindowFixture
{
protected:
    // A configured program whose chosen client is the given kind ("03" for "Autre").
    void startWithClient(const QString &kind, const QString &program = {})
    {
        // An empty kind stores no choice, which NoClientEverChosenWarnsInsteadOfStarting relies on
        // to reach MailClient::None.
        storeSetUp({ { "02", kind }, { "03", program }, { "04", QStringLiteral("Courrier") } });
        // Starts after the store is filled, so the configuration is read from these values.
        start();
        // These tests click as a user would, seconds apart.
        form().launcher().setMinimumStartGap(std::chrono::milliseconds(0));
    }

    // Drives each form through the fake that stands behind it. The popup click emits panelClicked
    // on the popup window directly.
    void click(Click click)
    {
        switch (click) {
        case Click::IconDoubleClick:
            fake.tray.doubleClick();
            break;
        case Click::Balloon:
            fake.tray.clickBalloon();
            break;
        case Click::Popup:
            Q_EMIT form().popupWindow().panelClicked();
            break;
        case Click::ServerNotice:
            fake.notifications.click();
            break;
        }
    }

    // Only warning prompts; other kinds of prompt are left out of the comparison.
    QStringList warnings() const { return fake.prompts.texts(Prompts::Kind::Warning); }
};

} // namespace

struct ClientCase
{
    const char *kind;
    const char *started; // empty: the "Autre" program itself
};

class ClientChoiceTest : public MailClientLauncherTest,
                         public ::testing::WithParamInterface<ClientCase>
{
};

TEST_P(ClientChoiceTest, EveryFormStartsTheChosenClient)
{
    const QString program = fake.makeFile(QStringLiteral("bin/courrier"));
    // A non-empty started name is the client's fixed command. Otherwise the "Autre" path made
    // above is expected, so for "Autre" the command is the file itself.
    const QString expected = *GetParam().started ? QString::fromUtf8(GetParam().started) : program;
    startWithClient(QString::fromUtf8(GetParam().kind), program);
    for (const Click where : allClicks)
        click(where);
    // With no gap between starts, each of the four clicks starts the client once, giving four
    // identical entries.
    EXPECT_EQ(fake.shell.started, QStringList(std::size(allClicks), expected));
    // After the clicks, the launcher's command holds the client it resolved.
    EXPECT_EQ(form().launcher().MailClientCommand(), expected);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// The name function turns each kind into the test's name, giving Outlook, ThunderBird and Autre.
INSTANTIATE_TEST_SUITE_P(Clients, ClientChoiceTest,
    ::testing::Values(ClientCase { "Outlook", "msimn.exe" },
        ClientCase { "ThunderBird", "thunderbird.exe" }, ClientCase { "Autre", "" }),
    [](const ::testing::TestParamInfo<ClientCase> &param) {
        return std::string(param.param.kind);
    });

TEST_F(MailClientLauncherTest, DeletedOtherProgramWarnsByForm)
{
    const QString program = fake.makeFile(QStringLiteral("bin/courrier"));
    startWithClient(QStringLiteral("Autre"), program);
    // Removing the file after start checks that the program is looked for at each click, not only
    // when the settings are read.
    ASSERT_TRUE(QFile::remove(program));
    const QString expected[]
        = { noClientDefined, otherClientMissing, otherClientMissing, otherClientMissing };
    for (size_t i = 0; i < std::size(allClicks); ++i) {
        SCOPED_TRACE(nameOf(allClicks[i]));
        // Cleared before each click, so the warning list holds only this click's prompts.
        fake.prompts.shown.clear();
        click(allClicks[i]);
        EXPECT_EQ(warnings(), QStringList { expected[i] });
        // Once the program is missing, the command falls back to "aucunsoft" rather than keeping
        // the removed path.
        EXPECT_EQ(form().launcher().MailClientCommand(), QStringLiteral("aucunsoft"));
    }
    EXPECT_TRUE(fake.shell.started.isEmpty());
}

TEST_F(MailClientLauncherTest, FailedStartIsReportedByEveryForm)
{
    startWithClient(QStringLiteral("ThunderBird"));
    // Every start through the shell now reports failure.
    fake.shell.startResult = false;
    for (const Click where : allClicks) {
        SCOPED_TRACE(nameOf(where));
        fake.prompts.shown.clear();
        click(where);
        EXPECT_EQ(warnings(), QStringList { startFailed });
    }
}

// Nothing can be opened from a notification of a check that failed everywhere; the icon still
// opens the client.
TEST_F(MailClientLauncherTest, EveryAccountFailedOpensNothingFromNotifications)
{
    startWithClient(QStringLiteral("ThunderBird"));
    // With every account failed, the notice clicks must open nothing and show no warning either.
    form().accountStatus().setCheckFailure(AccountStatus::EveryAccountFailed);
    for (const Click where : noticeClicks)
        click(where);
    EXPECT_TRUE(fake.shell.started.isEmpty());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    // The icon double click is not tied to a notice, so it still starts the client.
    click(Click::IconDoubleClick);
    EXPECT_EQ(fake.shell.started, QStringList { QStringLiteral("thunderbird.exe") });
}

TEST_F(MailClientLauncherTest, PartialFailureStillOpensFromNotifications)
{
    startWithClient(QStringLiteral("Outlook"));
    // A partial failure does not block the notice forms.
    form().accountStatus().setCheckFailure(AccountStatus::SomeAccountsFailed);
    click(Click::Balloon);
    EXPECT_EQ(fake.shell.started, QStringList { QStringLiteral("msimn.exe") });
}

// The first click after a status notice is taken for a click on it and opens nothing; the next
// one opens the client.
TEST_F(MailClientLauncherTest, ClickOnStatusNoticeOnlyClearsItsMark)
{
    startWithClient(QStringLiteral("ThunderBird"));
    for (const Click where : noticeClicks) {
        SCOPED_TRACE(nameOf(where));
        fake.shell.started.clear();
        // A fresh status notice each round, so each form's first click meets the mark.
        form().ShowStatusNotice(QStringLiteral("ok"));
        click(where);
        // The first click only clears the mark and starts nothing.
        EXPECT_TRUE(fake.shell.started.isEmpty());
        click(where);
        EXPECT_EQ(fake.shell.started, QStringList { QStringLiteral("thunderbird.exe") });
    }
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// However fast the clicks come, from one form or from all, the program starts once a second.
TEST_F(MailClientLauncherTest, ClicksWithinASecondStartTheProgramOnce)
{
    startWithClient(QStringLiteral("ThunderBird"));
    // Restores a one-second gap; the fixture set it to zero.
    form().launcher().setMinimumStartGap(std::chrono::seconds(1));
    for (const Click where : allClicks) {
        SCOPED_TRACE(nameOf(where));
        fake.shell.started.clear();
        // Waits past the gap, so the previous round's start cannot hold this round's first click
        // back.
        QTest::qWait(1100);
        // Thirty rapid clicks must give one start.
        for (int i = 0; i < 30; ++i)
            click(where);
        EXPECT_EQ(fake.shell.started, QStringList { QStringLiteral("thunderbird.exe") });
    }
    QTest::qWait(1100);
    click(Click::Balloon);
    // After the last round's one start, one more start past the gap makes two.
    EXPECT_EQ(fake.shell.started.size(), 2);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// A mail notice that replaces the ready notice opens the client at its first click, whichever
// channel shows it.
TEST_F(MailClientLauncherTest, MailNoticeAfterStatusNoticeOpensAtFirstClick)
{
    startWithClient(QStringLiteral("ThunderBird"));
    for (const Click where : noticeClicks) {
        SCOPED_TRACE(nameOf(where));
        fake.shell.started.clear();
        // Chooses the channel: the server only for ServerNotice, balloons only for Balloon. For
        // Popup both are off, so the popup window shows the notice.
        fake.notifications.server = where == Click::ServerNotice;
        fake.tray.balloons = where == Click::Balloon;
        form().ShowStatusNotice(QStringLiteral("ok"));
        // Shows a mail notice with one message waiting and no failure, replacing the status notice
        // just shown.
        form().ShowNotification({ QStringLiteral("Vous avez 1 message"),
            QStringLiteral("De : a\rSujet : b"), AccountStatus::NoAccountFailed, 1 });
        // The popup must appear only when neither the server nor balloons can take the notice.
        EXPECT_EQ(popupShown(), where == Click::Popup);
        click(where);
        EXPECT_EQ(fake.shell.started, QStringList { QStringLiteral("thunderbird.exe") });
    }
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// Before any client was chosen nothing is started under an empty name.
TEST_F(MailClientLauncherTest, NoClientEverChosenWarnsInsteadOfStarting)
{
    // No kind stored, so no client is chosen.
    startWithClient(QString());
    ASSERT_EQ(form().configuration().mailClient, Configuration::MailClient::None);
    for (const Click where : allClicks) {
        SCOPED_TRACE(nameOf(where));
        fake.prompts.shown.clear();
        click(where);
        EXPECT_EQ(warnings(), QStringList { noClientDefined });
    }
    EXPECT_TRUE(fake.shell.started.isEmpty());
    // Builds the settings window's controls before their state is read.
    Form2().ensureControls();
    EXPECT_FALSE(Form2().RadioButton1->isChecked() || Form2().RadioButton2->isChecked()
        || Form2().RadioButton3->isChecked())
        << "the window shows no choice either";
}

// With no client chosen the command keeps the client resolved last.
TEST_F(MailClientLauncherTest, NoSelectionKeepsTheLastResolvedClient)
{
    startWithClient(QStringLiteral("Outlook"));
    click(Click::Balloon);
    Form2().ensureControls();
    // An auto-exclusive radio button that is checked cannot be unchecked by setChecked(false), so
    // exclusivity is turned off first.
    Form2().RadioButton1->setAutoExclusive(false);
    Form2().RadioButton1->setChecked(false);
    // The configuration follows the radio buttons, so it now reports no client.
    ASSERT_EQ(form().configuration().mailClient, Configuration::MailClient::None);
    click(Click::Balloon);
    // The second click still starts the command resolved by the first click.
    EXPECT_EQ(fake.shell.started, QStringList(2, QStringLiteral("msimn.exe")));
    EXPECT_EQ(form().launcher().MailClientCommand(), QStringLiteral("msimn.exe"));
}

// Outlook Express has no Linux program: its choice opens the desktop's default mail program.
TEST_F(MailClientLauncherTest, OutlookWithoutItsProgramOpensTheDefaultMailProgram)
{
    startWithClient(QStringLiteral("Outlook"));
    // The direct start fails, so the launcher turns to the desktop's default mail application.
    fake.shell.startResult = false;
    fake.shell.mailApplication = QStringLiteral("org.gnome.Evolution.desktop");
    fake.shell.installedApplications = { fake.shell.mailApplication };
    for (const Click where : allClicks) {
        SCOPED_TRACE(nameOf(where));
        fake.shell.applicationsTried.clear();
        click(where);
        // Only that default application is tried, once per click.
        EXPECT_EQ(fake.shell.applicationsTried, QStringList { fake.shell.mailApplication });
    }
    // Each form still tried msimn.exe first, before falling back to the default application.
    EXPECT_EQ(fake.shell.started, QStringList(std::size(allClicks), QStringLiteral("msimn.exe")));
    EXPECT_TRUE(fake.prompts.shown.isEmpty());

    // With no default mail application, the fallback has nothing to try, and the failure is
    // reported.
    fake.shell.mailApplication.clear();
    click(Click::Balloon);
    EXPECT_EQ(warnings(), QStringList { startFailed });
}

// Thunderbird installed as a Flatpak or a Snap is found by its desktop entry.
TEST_F(MailClientLauncherTest, ThunderbirdWithoutAProgramOnPathStartsFromItsDesktopEntry)
{
    // The order matters: in round i the launcher is expected to have tried the first i+1 entries.
    // So it tries them in this order and stops at the one installed.
    const QStringList entries { QStringLiteral("thunderbird.desktop"),
        QStringLiteral("org.mozilla.Thunderbird.desktop"),
        QStringLiteral("net.thunderbird.Thunderbird.desktop"),
        QStringLiteral("thunderbird_thunderbird.desktop") };
    startWithClient(QStringLiteral("ThunderBird"));
    fake.shell.startResult = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].toStdString());
        fake.shell.installedApplications = { entries[i] };
        fake.shell.applicationsTried.clear();
        click(Click::ServerNotice);
        EXPECT_EQ(fake.shell.applicationsTried, entries.first(i + 1));
        EXPECT_TRUE(fake.prompts.shown.isEmpty());
    }
    // With no desktop entry installed, nothing is left to try and the start-failed warning
    // appears.
    fake.shell.installedApplications.clear();
    click(Click::IconDoubleClick);
    EXPECT_EQ(warnings(), QStringList { startFailed });
}

// A program the user picked is started as it is, never replaced by another.
TEST_F(MailClientLauncherTest, OtherProgramThatFailsIsNotReplaced)
{
    startWithClient(QStringLiteral("Autre"), fake.makeFile(QStringLiteral("bin/courrier")));
    fake.shell.startResult = false;
    fake.shell.mailApplication = QStringLiteral("thunderbird.desktop");
    fake.shell.installedApplications = { fake.shell.mailApplication };
    click(Click::Balloon);
    // A failing "Autre" program is not replaced by any desktop entry, even though one is
    // installed.
    EXPECT_TRUE(fake.shell.applicationsTried.isEmpty());
    EXPECT_EQ(warnings(), QStringList { startFailed });
}
