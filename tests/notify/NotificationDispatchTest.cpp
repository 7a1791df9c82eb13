// The notification of a check or a status notice: its texts, title and icon, as a balloon
// (cut to the balloon's sizes) or whole in the popup window where there are no balloons.
#include "support/MainWindowFixture.h"

#include "notify/ClickableLabel.h"
#include "notify/TForm3.h"
#include "platform/TextBreaks.h"

#include <QLabel>

namespace {

const QString connectionText = QStringLiteral(
    "Vérifiez votre connexion internet\rou vos paramètres de messagerie\r(identifiant, mot de "
    "passe, etc...)\r\rVérifiez aussi qu'un Pare-feu ne\rbloque pas ce logiciel...");
const QString readyText = QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi...");
const QString deactivatedText = QStringLiteral("Le logiciel est réduit ici\rmais désactivé...");
const QString composedTitle = QStringLiteral("Vous avez 1 message");
// Sender and subject come from outside: they must reach every path as these characters.
const QString composedText
    = QStringLiteral("De : <b>x</b> & <img src=\"file:///etc/passwd\">\rSujet : R&D <i>demain</i>");

struct NoticeCase
{
    const char *name;
    int checkFailure;
    QString statusKind; // empty: the notification of a check
    QString title;
    QString text;
    bool warning;
};

const NoticeCase noticeCases[] = {
    { "a check without failure", 0, {}, composedTitle, composedText, false },
    { "every account failed", 1, {}, QStringLiteral("Vérification impossible"), connectionText,
        true },
    { "some accounts failed", 2, {}, QStringLiteral("Vérification impossible"), composedText,
        true },
    { "ready notice", 0, QStringLiteral("ok"), QStringLiteral("Tarvemo"), readyText, false },
    { "deactivated notice", 0, QStringLiteral("no"), QStringLiteral("Tarvemo"), deactivatedText,
        false },
    { "deactivated notice after a check that failed everywhere", 1, QStringLiteral("no"),
        QStringLiteral("Tarvemo"), deactivatedText, true },
    { "ready notice after a partial failure", 2, QStringLiteral("ok"), QStringLiteral("Tarvemo"),
        readyText, true },
};

class NotificationDispatchTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        storeSetUp();
        start();
    }

    void notify(const NoticeCase &c)
    {
        state.CheckFailure = c.checkFailure;
        state.NotifyTitle = composedTitle;
        state.NotifyText = composedText;
        state.SettingsFromPrompt = true;
        if (c.statusKind.isEmpty())
            form().ShowNotification();
        else
            form().ShowStatusNotice(c.statusKind);
    }

    void expectSharedStateAfter(const NoticeCase &c)
    {
        EXPECT_EQ(state.NotifyTitle, c.title);
        EXPECT_EQ(state.NotifyText, c.text);
        EXPECT_EQ(state.StatusNotice, 0);
        const bool statusNotice = !c.statusKind.isEmpty();
        EXPECT_EQ(state.StatusNoticeShown, statusNotice);
        EXPECT_EQ(state.SettingsFromPrompt, !statusNotice);
    }

    QString popupTitle() { return form().Form3()->Label1->text(); }
    QString popupText() { return form().Form3()->Label2->text(); }
};

} // namespace

TEST_F(NotificationDispatchTest, BalloonFollowsTheNotificationTable)
{
    for (const NoticeCase &c : noticeCases) {
        SCOPED_TRACE(c.name);
        fake.tray.balloonsShown.clear();
        state.StatusNoticeShown = false;
        notify(c);
        ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
        const TrayRecorder::Balloon &balloon = fake.tray.balloonsShown.first();
        EXPECT_EQ(balloon.title, c.title);
        EXPECT_EQ(balloon.text, c.text);
        EXPECT_EQ(balloon.warning, c.warning);
        EXPECT_FALSE(form().Form3()->isVisible());
        expectSharedStateAfter(c);
    }
}

TEST_F(NotificationDispatchTest, PopupFollowsTheNotificationTableWithoutBalloons)
{
    fake.tray.balloons = false;
    for (const NoticeCase &c : noticeCases) {
        SCOPED_TRACE(c.name);
        state.StatusNoticeShown = false;
        notify(c);
        EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
        EXPECT_TRUE(form().Form3()->isVisible());
        EXPECT_EQ(popupTitle(), displayLines(c.title));
        EXPECT_EQ(popupText(), displayLines(c.text));
        expectSharedStateAfter(c);
    }
}

TEST_F(NotificationDispatchTest, BalloonIsCutWhereThePopupShowsTheWholeTexts)
{
    const QString longTitle = QStringLiteral("Vous avez ") + QString(70, u't');
    const QString longText = QString(150, u'a') + u'\r' + QString(149, u'b');
    for (const bool balloons : { true, false }) {
        SCOPED_TRACE(balloons ? "balloon" : "popup");
        fake.tray.balloons = balloons;
        state.NotifyTitle = longTitle;
        state.NotifyText = longText;
        form().ShowNotification();
        if (balloons) {
            ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
            EXPECT_EQ(fake.tray.balloonsShown.first().title, longTitle.left(63));
            EXPECT_EQ(fake.tray.balloonsShown.first().text, longText.left(255));
        } else {
            EXPECT_EQ(popupTitle(), longTitle);
            EXPECT_EQ(popupText(), displayLines(longText));
        }
        // The shared texts stay whole either way.
        EXPECT_EQ(state.NotifyTitle, longTitle);
        EXPECT_EQ(state.NotifyText, longText);
    }
}

TEST_F(NotificationDispatchTest, NewNotificationReplacesThePopupStillOnScreen)
{
    fake.tray.balloons = false;
    state.NotifyTitle = QStringLiteral("Vous avez 2 messages");
    state.NotifyText = QStringLiteral("premier");
    form().ShowNotification();
    ASSERT_TRUE(form().Form3()->isVisible());
    state.NotifyTitle = QStringLiteral("Vous avez 3 messages");
    state.NotifyText = QStringLiteral("second");
    form().ShowNotification();
    EXPECT_TRUE(form().Form3()->isVisible());
    EXPECT_EQ(popupTitle(), QStringLiteral("Vous avez 3 messages"));
    EXPECT_EQ(popupText(), QStringLiteral("second"));
}

// Balloons come back as soon as the desktop offers them again: the choice is made each time.
TEST_F(NotificationDispatchTest, ChoiceBetweenBalloonAndPopupIsMadeAtEveryNotification)
{
    fake.tray.balloons = false;
    state.NotifyTitle = composedTitle;
    form().ShowNotification();
    EXPECT_TRUE(form().Form3()->isVisible());
    fake.tray.balloons = true;
    form().ShowNotification();
    EXPECT_FALSE(form().Form3()->isVisible());
    EXPECT_EQ(fake.tray.balloonsShown.size(), 1);
}

// With a notification server on the bus every notice goes to it, whatever the tray offers;
// only a notice of a check with mail waiting is a mail notice.
TEST_F(NotificationDispatchTest, NotificationServerGetsEveryNoticeWhenPresent)
{
    fake.notifications.server = true;
    for (const NoticeCase &c : noticeCases) {
        SCOPED_TRACE(c.name);
        fake.notifications.shown.clear();
        state.StatusNoticeShown = false;
        state.NewMailTotal = 1;
        notify(c);
        ASSERT_EQ(fake.notifications.shown.size(), 1);
        const DesktopNotifications::Notice &notice = fake.notifications.shown.first();
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.warning, c.warning);
        EXPECT_EQ(notice.mailArrived, c.statusKind.isEmpty());
        EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
        EXPECT_FALSE(form().Form3()->isVisible());
        expectSharedStateAfter(c);
    }
    state.NewMailTotal = 0;
    notify(noticeCases[0]);
    EXPECT_FALSE(fake.notifications.shown.last().mailArrived);
}

TEST_F(NotificationDispatchTest, NotificationServerNoticeIsCutLikeABalloon)
{
    fake.notifications.server = true;
    state.NotifyTitle = QStringLiteral("Vous avez ") + QString(70, u't');
    state.NotifyText = QString(150, u'a') + u'\r' + QString(149, u'b');
    form().ShowNotification();
    ASSERT_EQ(fake.notifications.shown.size(), 1);
    EXPECT_EQ(fake.notifications.shown.first().title, state.NotifyTitle.left(63));
    EXPECT_EQ(fake.notifications.shown.first().text, state.NotifyText.left(255));
}

// A notice the server did not take goes to the balloon, or where there are none to the popup
// window with the whole texts; a later notice tries the server again.
TEST_F(NotificationDispatchTest, NoticeTheServerFailedFallsBackToTheNextChannel)
{
    fake.notifications.server = true;
    const QString longText = QString(300, u'x');
    for (const bool balloons : { true, false }) {
        SCOPED_TRACE(balloons ? "balloon" : "popup");
        fake.tray.balloons = balloons;
        fake.tray.balloonsShown.clear();
        form().Form3()->close();
        state.CheckFailure = 2;
        state.NotifyTitle = composedTitle;
        state.NotifyText = longText;
        form().ShowNotification();
        EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
        EXPECT_FALSE(form().Form3()->isVisible());

        fake.notifications.failLast();
        if (balloons) {
            ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
            EXPECT_EQ(
                fake.tray.balloonsShown.first().title, QStringLiteral("Vérification impossible"));
            EXPECT_EQ(fake.tray.balloonsShown.first().text, longText.left(255));
            EXPECT_TRUE(fake.tray.balloonsShown.first().warning);
            EXPECT_FALSE(form().Form3()->isVisible());
        } else {
            EXPECT_TRUE(form().Form3()->isVisible());
            EXPECT_EQ(popupTitle(), QStringLiteral("Vérification impossible"));
            EXPECT_EQ(popupText(), longText);
        }
    }
    const qsizetype sent = fake.notifications.shown.size();
    form().ShowNotification();
    EXPECT_EQ(fake.notifications.shown.size(), sent + 1);
}
