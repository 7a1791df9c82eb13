// When checks run and the switch that turns them off: the handlers of the three timers, the
// menu items "Vérifier..." and "Désactiver" with its prompt, and the redraw after a change of
// the desktop's colours, driven directly with the timers inspected.
#include "support/MainWindowFixture.h"

#include "settings/TForm2.h"
#include "support/ScriptedServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

namespace {

const QString noAccountForCheck = QStringLiteral(
    "Ooops ! Aucun compte n'a été paramétré complètement\rpour la vérification automatique des "
    "emails...");
const QString cannotActivate = QStringLiteral(
    "La vérification automatique des emails ne peut être activée que si\rvous cochez la case "
    "\"Vérifier l'arrivée des emails...\" pour au moins\run des comptes dans la fenêtre des "
    "réglages ! Voulez-vous\rafficher la fenêtre des réglages pour corriger cela ?");
const QString deactivatedTip = QStringLiteral("\r(désactivé)");

// A row of the scheduling state table.
struct Timers
{
    bool deactivated;
    bool timer1;
    bool timer2;
};
constexpr Timers firstCheckPending { false, false, true };
constexpr Timers active { false, true, false };
constexpr Timers deactivatedState { true, false, false };
constexpr Timers suspended { false, false, false };

class SchedulingTest : public MainWindowFixture
{
protected:
    void startWatched(const Values &values = {})
    {
        storeWatchedAccount(server->address(), values);
        start();
    }
    void startUnwatched()
    {
        storeSetUp();
        start();
    }
    // Active with no account watched: the settings window is open and the only watched account
    // was just unticked there.
    void startActiveWithoutWatchedAccount()
    {
        startWatched();
        form().Form2Rglages1Click();
        Form2().CheckBox1->setChecked(false);
        ASSERT_FALSE(form().configuration().hasWatchedAccount());
        ASSERT_FALSE(deactivated());
    }

    void expectTimers(const Timers &expected)
    {
        EXPECT_EQ(deactivated(), expected.deactivated);
        EXPECT_EQ(form().schedule().Timer1().isActive(), expected.timer1);
        EXPECT_EQ(form().schedule().Timer2().isActive(), expected.timer2);
    }

    // Runs the first check to its end: the state is then active.
    void runFirstCheck()
    {
        form().schedule().Timer2Timer();
        finishCheck();
    }

    bool checking() { return form().mailCheck().isRunning(); }
    // A check by hand or the first check shows its result even when nothing is waiting.
    void expectNothingWaitingShown(qsizetype balloons)
    {
        ASSERT_EQ(fake.tray.balloonsShown.size(), balloons);
        EXPECT_EQ(fake.tray.balloonsShown.last().title, QStringLiteral("Vous n'avez rien reçu"));
    }
    QString lastTip() const { return fake.tray.updates.last().tip; }

    std::unique_ptr<ScriptedServer> server = emptyMailboxServer();
};

} // namespace

TEST_F(SchedulingTest, StartWithWatchedAccountWaitsFiveSecondsForTheFirstCheck)
{
    startWatched();
    expectTimers(firstCheckPending);
    EXPECT_EQ(form().schedule().Timer2().interval(), 5000);
    EXPECT_EQ(form().schedule().Timer1().interval(), 7 * 60000);
    EXPECT_FALSE(form().Timer3().isActive());
    EXPECT_FALSE(checking());
}

TEST_F(SchedulingTest, FirstCheckShowsEvenNothingThenPeriodicChecksSpeakOnlyOfMail)
{
    startWatched();
    form().schedule().Timer2Timer();
    EXPECT_TRUE(checking());
    finishCheck();
    expectTimers(active);
    expectNothingWaitingShown(1);

    form().schedule().Timer1Timer();
    EXPECT_TRUE(checking());
    finishCheck();
    expectTimers(active);
    EXPECT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(server->connectionCount(), 2);
}

TEST_F(SchedulingTest, IntervalOfFifteenMinutes)
{
    startWatched({ { "05", "15" } });
    runFirstCheck();
    expectTimers(active);
    EXPECT_EQ(form().schedule().Timer1().interval(), 15 * 60000);
}

// Further ticks of the first-check timer while its check runs start nothing more.
TEST_F(SchedulingTest, FirstCheckTimerTicksDuringTheCheckAreDropped)
{
    startWatched();
    form().schedule().Timer2Timer();
    form().schedule().Timer2Timer();
    form().schedule().Timer1Timer();
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 1);
    expectTimers(active);
}

TEST_F(SchedulingTest, FirstCheckCutShortByAnErrorIsTriedAgain)
{
    server = refusesQuitServer();
    startWatched();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        form().schedule().Timer2Timer();
        finishCheck();
        expectTimers(firstCheckPending);
        EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Error).size(), attempt);
    }
    EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
}

// The settings window stops both timers; a first check that ends while it is open leaves them.
TEST_F(SchedulingTest, FirstCheckEndingWhileTheSettingsWindowIsOpenStartsNoTimer)
{
    startWatched();
    form().schedule().Timer2Timer();
    form().Form2Rglages1Click();
    finishCheck();
    expectTimers(suspended);
    EXPECT_EQ(fake.tray.balloonsShown.size(), 1);
}

TEST_F(SchedulingTest, DeactivatingThenActivatingMakesNoCheck)
{
    startWatched();
    form().Desactiver1Click();
    expectTimers(deactivatedState);
    EXPECT_TRUE(lastTip().endsWith(deactivatedTip));

    form().Desactiver1Click();
    expectTimers(active);
    EXPECT_FALSE(lastTip().endsWith(deactivatedTip));
    EXPECT_FALSE(checking());
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(SchedulingTest, PeriodicTickDoesNothingWhileDeactivated)
{
    startWatched();
    runFirstCheck();
    form().Desactiver1Click();
    form().schedule().Timer1Timer();
    EXPECT_FALSE(checking());
    EXPECT_EQ(server->connectionCount(), 1);
}

TEST_F(SchedulingTest, PeriodicTickDoesNothingWithoutWatchedAccount)
{
    startActiveWithoutWatchedAccount();
    form().schedule().Timer1Timer();
    EXPECT_FALSE(checking());
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(SchedulingTest, CheckByHandWhileDeactivatedShowsItsResultAndStaysDeactivated)
{
    startWatched();
    form().Desactiver1Click();
    form().Verifier1Click();
    EXPECT_TRUE(checking());
    finishCheck();
    expectTimers(deactivatedState);
    expectNothingWaitingShown(1);
}

// Asked for while a periodic check runs, the check becomes one asked for by hand.
TEST_F(SchedulingTest, CheckByHandDuringAPeriodicCheckShowsItsResult)
{
    startWatched();
    runFirstCheck();
    form().schedule().Timer1Timer();
    form().Verifier1Click();
    finishCheck();
    EXPECT_EQ(server->connectionCount(), 2);
    expectNothingWaitingShown(2);
}

TEST_F(SchedulingTest, CheckByHandWithoutWatchedAccountWarns)
{
    startUnwatched();
    form().Verifier1Click();
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning), QStringList { noAccountForCheck });
    EXPECT_FALSE(checking());
}

TEST_F(SchedulingTest, SettingsWindowSuspendsChecksButNotChecksByHand)
{
    startWatched();
    runFirstCheck();
    form().Form2Rglages1Click();
    EXPECT_TRUE(Form2().isVisible());
    expectTimers(suspended);
    form().Verifier1Click();
    EXPECT_TRUE(checking());
    finishCheck();
    expectTimers(suspended);
}

// How the settings window closes decides how the real schedule resumes the checks: a cancel
// goes back to the periodic checks, any other close brings a first check, and a deactivated
// program stays deactivated.
TEST_F(SchedulingTest, ClosingTheSettingsWindowResumesChecksAsTheCloseSays)
{
    struct Case
    {
        const char *name;
        bool deactivatedBefore;
        void (*close)(TForm2 &window);
        Timers after;
    };
    const auto cancel = [](TForm2 &w) { QTest::mouseClick(w.Button2, Qt::LeftButton); };
    const auto save = [](TForm2 &w) { QTest::mouseClick(w.Button1, Qt::LeftButton); };
    const auto closeBox = [](TForm2 &w) { w.close(); };
    const Case cases[] = {
        { "cancel", false, cancel, active },
        { "close box", false, closeBox, firstCheckPending },
        { "save", false, save, firstCheckPending },
        { "cancel while deactivated", true, cancel, deactivatedState },
        { "close box while deactivated", true, closeBox, deactivatedState },
        { "save while deactivated", true, save, deactivatedState },
    };
    startWatched();
    runFirstCheck();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (deactivated() != c.deactivatedBefore)
            form().Desactiver1Click();
        form().Form2Rglages1Click();
        expectTimers({ c.deactivatedBefore, false, false });
        c.close(Form2());
        releaseClosedWindows();
        expectTimers(c.after);
    }
    EXPECT_EQ(server->connectionCount(), 1) << "a close starts no check at once";
}

TEST_F(SchedulingTest, StartWithoutWatchedAccountIsDeactivated)
{
    startUnwatched();
    expectTimers(deactivatedState);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// With no account watched, an active program only deactivates; no prompt is involved.
TEST_F(SchedulingTest, NoWatchedAccountActiveDeactivatesWithoutPrompt)
{
    startActiveWithoutWatchedAccount();
    form().Desactiver1Click();
    EXPECT_TRUE(deactivated());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(SchedulingTest, PromptAnsweredYesThenNo)
{
    startUnwatched();
    fake.prompts.answers = { true };
    form().Desactiver1Click();
    ASSERT_EQ(fake.prompts.shown.size(), 1);
    EXPECT_EQ(fake.prompts.shown.first(),
        (PromptRecorder::Shown { Prompts::Kind::Confirmation, cannotActivate }));
    EXPECT_TRUE(Form2().isVisible());
    EXPECT_EQ(Form2().PageControl1->currentWidget(), Form2().TabSheet2);
    expectTimers(deactivatedState);
    EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());

    // The settings came from the question: "Non" now tells that the program stays deactivated.
    fake.prompts.answers = { false };
    form().Desactiver1Click();
    EXPECT_EQ(fake.prompts.shown.size(), 2);
    ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(fake.tray.balloonsShown.first().title, QStringLiteral("Tarvemo"));
    EXPECT_EQ(fake.tray.balloonsShown.first().text,
        QStringLiteral("Le logiciel est réduit ici\rmais désactivé..."));
    expectTimers(deactivatedState);

    // A status notice: a click on it opens no mail client.
    fake.tray.clickBalloon();
    EXPECT_TRUE(fake.shell.started.isEmpty());

    // Told once: a further "Non" tells nothing more.
    fake.prompts.answers = { false };
    form().Desactiver1Click();
    EXPECT_EQ(fake.prompts.shown.size(), 3);
    EXPECT_EQ(fake.tray.balloonsShown.size(), 1);
}

TEST_F(SchedulingTest, PromptAnsweredNoWithoutEarlierYesShowsNothing)
{
    startUnwatched();
    fake.prompts.answers = { false };
    form().Desactiver1Click();
    EXPECT_EQ(fake.prompts.shown.size(), 1);
    EXPECT_FALSE(Form2().isVisible());
    EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
    expectTimers(deactivatedState);
}

namespace {

class ColourChangeTest : public SchedulingTest, public ::testing::WithParamInterface<bool>
{
protected:
    // Deactivated, with or without a watched IMAP account.
    void SetUp() override
    {
        if (GetParam()) {
            storeWatchedAccount(QStringLiteral("imap://") + imapServer.address());
            start();
            form().Desactiver1Click();
        } else {
            startUnwatched();
        }
        ASSERT_TRUE(deactivated());
    }
    void TearDown() override { QApplication::setPalette(QPalette()); }

    void changeColours(const QColor &window) { QApplication::setPalette(QPalette(window)); }

    // One tick rebuilds the deactivated picture from the colour behind the tray once, in one
    // update of the tray, and leaves the switch alone: no check, no IMAP connection.
    void tickAndExpectRebuild(int tick)
    {
        SCOPED_TRACE(tick);
        const int colourReads = fake.screenColour.asked;
        const qsizetype updates = fake.tray.updates.size();
        QSignalSpy switched(&form().schedule(), &CheckSchedule::deactivatedChanged);
        fake.screenColour.colour = QColor::fromHsv(tick * 40, 200, 200);
        form().Timer3Timer();
        EXPECT_EQ(fake.screenColour.asked, colourReads + 1);
        EXPECT_EQ(fake.tray.updates.size(), updates + 1);
        EXPECT_TRUE(lastTip().endsWith(deactivatedTip));
        EXPECT_TRUE(switched.isEmpty()) << "the tick moved the activation switch";
        expectTimers(deactivatedState);
        EXPECT_EQ(form().schedule().push().watchingCount(), 0);
    }

    // A connection the tick would have opened has reached the server by now.
    void expectNoConnection()
    {
        QTest::qWait(200);
        EXPECT_EQ(imapServer.connectionCount(), 0);
        EXPECT_FALSE(checking());
    }

    // An IMAP server that offers IDLE, and counts whoever connects.
    ScriptedServer imapServer { { ScriptedServer::says(
        "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR IDLE] ready") } };
};

} // namespace

TEST_P(ColourChangeTest, PictureIsRebuiltEightTimesOncePerSecond)
{
    changeColours(Qt::darkGreen);
    ASSERT_TRUE(form().Timer3().isActive());
    EXPECT_EQ(form().Timer3().interval(), 1000);
    for (int tick = 1; tick <= 8; ++tick) {
        EXPECT_TRUE(form().Timer3().isActive());
        tickAndExpectRebuild(tick);
    }
    EXPECT_FALSE(form().Timer3().isActive());
    expectNoConnection();
    if (GetParam()) {
        // The server is reached as soon as automatic checks are on again.
        form().Desactiver1Click();
        ASSERT_FALSE(deactivated());
        EXPECT_TRUE(QTest::qWaitFor([this] { return imapServer.connectionCount() == 1; }, 5000));
    }
}

TEST_P(ColourChangeTest, NewChangeCountsTheEightTicksAgain)
{
    changeColours(Qt::darkGreen);
    for (int tick = 1; tick <= 3; ++tick)
        tickAndExpectRebuild(tick);
    changeColours(Qt::darkRed);
    EXPECT_EQ(form().Timer3Tag(), 0);
    for (int tick = 1; tick <= 8; ++tick) {
        EXPECT_TRUE(form().Timer3().isActive());
        tickAndExpectRebuild(tick);
    }
    EXPECT_FALSE(form().Timer3().isActive());
    expectNoConnection();
}

TEST_P(ColourChangeTest, ThemeChangeOfAWindowCountsAsAChange)
{
    QWindow window;
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(&window, &themeChange);
    EXPECT_TRUE(form().Timer3().isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, ColourChangeTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &param) {
        return param.param ? "Watched" : "NoneWatched";
    });

TEST_F(SchedulingTest, ColourChangeWhileActiveDoesNothing)
{
    startWatched();
    runFirstCheck();
    const qsizetype updates = fake.tray.updates.size();
    QApplication::setPalette(QPalette(Qt::darkBlue));
    QApplication::setPalette(QPalette());
    EXPECT_FALSE(form().Timer3().isActive());
    EXPECT_EQ(fake.tray.updates.size(), updates);
    expectTimers(active);
}
