// The notification of a check or a status notice: its texts, title and icon, as a balloon
// (cut to the balloon's sizes) or whole in the popup window where there are no balloons.
#include "support/MainWindowFixture.h"

#include "notify/ClickableLabel.h"
#include "notify/TForm3.h"
#include "platform/TextBreaks.h"
#include "settings/TForm2.h"

#include <QApplication>
#include <QLabel>

#include <functional>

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

    // The notice of the case: a check's, composed with the case's failure, or a status notice
    // after a check that failed so.
    void notify(const NoticeCase &c, qint64 total = 0)
    {
        form().accountStatus().setCheckFailure(c.checkFailure);
        if (c.statusKind.isEmpty())
            form().ShowNotification({ composedTitle, composedText, c.checkFailure, total });
        else
            form().ShowStatusNotice(c.statusKind);
    }

    // A click on the notice just shown opens the mail client unless it was a status notice;
    // only the first click after a status notice is taken for one.
    void expectClicksAfter(const NoticeCase &c, const std::function<void()> &click)
    {
        // Every account failing keeps any notice from opening the client.
        form().accountStatus().setCheckFailure(AccountStatus::NoAccountFailed);
        form().launcher().setMinimumStartGap(std::chrono::milliseconds(0));
        fake.shell.started.clear();
        click();
        EXPECT_EQ(fake.shell.started.size(), c.statusKind.isEmpty() ? 1 : 0);
        fake.shell.started.clear();
        click();
        EXPECT_EQ(fake.shell.started.size(), 1);
    }

    QString popupTitle() { return form().Form3()->Label1->text(); }
    QString popupText() { return form().Form3()->Label2->text(); }
    bool popupWarns()
    {
        const TForm3 &popup = *form().Form3();
        return popup.Image4->pixmap().toImage() == popup.Image6.toImage();
    }
};

} // namespace

TEST_F(NotificationDispatchTest, BalloonFollowsTheNotificationTable)
{
    for (const NoticeCase &c : noticeCases) {
        SCOPED_TRACE(c.name);
        fake.tray.balloonsShown.clear();
        notify(c);
        ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
        const TrayRecorder::Balloon &balloon = fake.tray.balloonsShown.first();
        EXPECT_EQ(balloon.title, c.title);
        EXPECT_EQ(balloon.text, c.text);
        EXPECT_EQ(balloon.warning, c.warning);
        EXPECT_FALSE(popupShown());
        expectClicksAfter(c, [this] { fake.tray.clickBalloon(); });
    }
}

TEST_F(NotificationDispatchTest, PopupFollowsTheNotificationTableWithoutBalloons)
{
    fake.tray.balloons = false;
    for (const NoticeCase &c : noticeCases) {
        SCOPED_TRACE(c.name);
        notify(c);
        EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
        EXPECT_TRUE(popupShown());
        EXPECT_EQ(popupTitle(), displayLines(c.title));
        EXPECT_EQ(popupText(), displayLines(c.text));
        EXPECT_EQ(popupWarns(), c.warning);
        expectClicksAfter(c, [this] { Q_EMIT form().Form3()->panelClicked(); });
    }
}

TEST_F(NotificationDispatchTest, BalloonIsCutWhereThePopupShowsTheWholeTexts)
{
    const QString longTitle = QStringLiteral("Vous avez ") + QString(70, u't');
    const QString longText = QString(150, u'a') + u'\r' + QString(149, u'b');
    for (const bool balloons : { true, false }) {
        SCOPED_TRACE(balloons ? "balloon" : "popup");
        fake.tray.balloons = balloons;
        form().ShowNotification({ longTitle, longText });
        if (balloons) {
            ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
            EXPECT_EQ(fake.tray.balloonsShown.first().title, longTitle.left(63));
            EXPECT_EQ(fake.tray.balloonsShown.first().text, longText.left(255));
        } else {
            EXPECT_EQ(popupTitle(), longTitle);
            EXPECT_EQ(popupText(), displayLines(longText));
        }
    }
}

TEST_F(NotificationDispatchTest, NewNotificationReplacesThePopupStillOnScreen)
{
    fake.tray.balloons = false;
    form().ShowNotification({ QStringLiteral("Vous avez 2 messages"), QStringLiteral("premier"),
        AccountStatus::NoAccountFailed, 2 });
    ASSERT_TRUE(popupShown());
    form().ShowNotification({ QStringLiteral("Vous avez 3 messages"), QStringLiteral("second"),
        AccountStatus::NoAccountFailed, 3 });
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(popupTitle(), QStringLiteral("Vous avez 3 messages"));
    EXPECT_EQ(popupText(), QStringLiteral("second"));
}

// The popup window is made by the first notice that goes to it, not before: notices that the
// server or the tray's balloons show leave it unmade. Made then, it is the one that shows and
// whose click opens the mail client, and later notices reuse it.
TEST_F(NotificationDispatchTest, PopupWindowIsMadeByTheFirstNoticeThatNeedsIt)
{
    const auto popupWindows = [] {
        int count = 0;
        for (const QWidget *window : QApplication::topLevelWidgets())
            count += window->objectName() == u"Form3";
        return count;
    };
    const MailNotice notice { composedTitle, composedText, AccountStatus::NoAccountFailed, 1 };
    fake.notifications.server = true;
    form().ShowNotification(notice);
    fake.notifications.server = false;
    form().ShowNotification(notice);
    ASSERT_EQ(fake.notifications.shown.size(), 1);
    ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(form().Form3(), nullptr);
    EXPECT_EQ(popupWindows(), 0);

    fake.tray.balloons = false;
    form().ShowNotification(notice);
    ASSERT_NE(form().Form3(), nullptr);
    const TForm3 *made = form().Form3();
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(popupWindows(), 1);
    expectClicksAfter({ "a check without failure", 0, {}, composedTitle, composedText, false },
        [this] { Q_EMIT form().Form3()->panelClicked(); });

    form().ShowNotification(notice);
    EXPECT_EQ(form().Form3(), made);
    EXPECT_EQ(popupWindows(), 1);
}

// Balloons come back as soon as the desktop offers them again: the choice is made each time.
TEST_F(NotificationDispatchTest, ChoiceBetweenBalloonAndPopupIsMadeAtEveryNotification)
{
    fake.tray.balloons = false;
    const MailNotice notice { composedTitle, composedText, AccountStatus::NoAccountFailed, 1 };
    form().ShowNotification(notice);
    EXPECT_TRUE(popupShown());
    fake.tray.balloons = true;
    form().ShowNotification(notice);
    EXPECT_FALSE(popupShown());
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
        notify(c, 1);
        ASSERT_EQ(fake.notifications.shown.size(), 1);
        const DesktopNotifications::Notice &notice = fake.notifications.shown.first();
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.warning, c.warning);
        EXPECT_EQ(notice.mailArrived, c.statusKind.isEmpty());
        EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
        EXPECT_FALSE(popupShown());
        expectClicksAfter(c, [this] { fake.notifications.click(); });
    }
    notify(noticeCases[0], 0);
    EXPECT_FALSE(fake.notifications.shown.last().mailArrived);
}

TEST_F(NotificationDispatchTest, NotificationServerNoticeIsCutLikeABalloon)
{
    fake.notifications.server = true;
    const QString longTitle = QStringLiteral("Vous avez ") + QString(70, u't');
    const QString longText = QString(150, u'a') + u'\r' + QString(149, u'b');
    form().ShowNotification({ longTitle, longText });
    ASSERT_EQ(fake.notifications.shown.size(), 1);
    EXPECT_EQ(fake.notifications.shown.first().title, longTitle.left(63));
    EXPECT_EQ(fake.notifications.shown.first().text, longText.left(255));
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
        closePopup();
        form().ShowNotification({ composedTitle, longText, AccountStatus::SomeAccountsFailed, 1 });
        EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
        EXPECT_FALSE(popupShown());

        fake.notifications.failLast();
        if (balloons) {
            ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
            EXPECT_EQ(
                fake.tray.balloonsShown.first().title, QStringLiteral("Vérification impossible"));
            EXPECT_EQ(fake.tray.balloonsShown.first().text, longText.left(255));
            EXPECT_TRUE(fake.tray.balloonsShown.first().warning);
            EXPECT_FALSE(popupShown());
        } else {
            EXPECT_TRUE(popupShown());
            EXPECT_EQ(popupTitle(), QStringLiteral("Vérification impossible"));
            EXPECT_EQ(popupText(), longText);
        }
    }
    const qsizetype sent = fake.notifications.shown.size();
    form().ShowNotification({ composedTitle, longText, AccountStatus::SomeAccountsFailed, 1 });
    EXPECT_EQ(fake.notifications.shown.size(), sent + 1);
}

// The settings window opened from the cannot-activate question waits for the status notice
// that tells the program stays deactivated: a mail notice in between leaves it waiting, and
// once told, a later "Non" tells nothing more.
TEST_F(NotificationDispatchTest, OnlyAStatusNoticeEndsTheSettingsOpenedFromTheQuestion)
{
    ASSERT_TRUE(deactivated()) << "no account is watched";
    fake.prompts.answers = { true, false, false };
    form().Desactiver1Click();
    ASSERT_TRUE(Form2().isVisible());
    form().ShowNotification({ composedTitle, composedText, AccountStatus::NoAccountFailed, 1 });
    fake.tray.balloonsShown.clear();
    form().Desactiver1Click();
    ASSERT_EQ(fake.tray.balloonsShown.size(), 1);
    EXPECT_EQ(fake.tray.balloonsShown.first().text, deactivatedText);
    form().Desactiver1Click();
    EXPECT_EQ(fake.prompts.shown.size(), 3);
    EXPECT_EQ(fake.tray.balloonsShown.size(), 1);
}

namespace {

// A notice shown, then the mail of accounts read elsewhere, one after the other.
struct Withdrawal
{
    const char *name;
    MailNotice notice;
    QList<int> read; // the accounts whose mail was read, in order
    int withdrawnAfter; // how many of them were read when the notice went; 0 for never
};

const Withdrawal withdrawals[] = {
    { "the one account read", { composedTitle, composedText, 0, 1, { 1 } }, { 1 }, 1 },
    { "another account read", { composedTitle, composedText, 0, 1, { 1 } }, { 2 }, 0 },
    { "two accounts, both read", { composedTitle, composedText, 0, 5, { 1, 3 } }, { 3, 2, 1 }, 3 },
    { "a read account read again", { composedTitle, composedText, 0, 5, { 1, 3 } }, { 3, 3 }, 0 },
    { "a failure stays",
        { composedTitle, composedText, AccountStatus::SomeAccountsFailed, 1, { 1 } }, { 1 }, 0 },
    { "nothing waiting (a check by hand)", { composedTitle, composedText, 0, 0, {} }, { 1 }, 0 },
};

} // namespace

// Mail read in another program withdraws the notice that told of it once none of the mail it
// counted waits, from the notification server or the popup window; never a failure's notice.
TEST_F(NotificationDispatchTest, NoticeWhoseMailWasAllReadElsewhereIsWithdrawn)
{
    for (const bool server : { true, false }) {
        fake.notifications.server = server;
        fake.tray.balloons = false;
        for (const Withdrawal &c : withdrawals) {
            SCOPED_TRACE(std::string(c.name) + (server ? ", notification server" : ", popup"));
            fake.notifications.closed = 0;
            form().ShowNotification(c.notice);
            ASSERT_EQ(popupShown(), !server);
            for (int n = 0; n < c.read.size(); ++n) {
                const bool withdrawn = c.withdrawnAfter != 0 && n + 1 >= c.withdrawnAfter;
                Q_EMIT form().mailCheck().mailReadElsewhere(c.read.at(n));
                EXPECT_EQ(fake.notifications.closed, server && withdrawn ? 1 : 0)
                    << "after " << n + 1;
                EXPECT_EQ(popupShown(), !server && !withdrawn) << "after " << n + 1;
            }
            closePopup();
        }
    }
}

// A status notice shown after the mail notice is not withdrawn with the mail.
TEST_F(NotificationDispatchTest, StatusNoticeIsNotWithdrawnWithTheMail)
{
    fake.notifications.server = true;
    form().ShowNotification({ composedTitle, composedText, 0, 1, { 1 } });
    form().ShowStatusNotice(QStringLiteral("ok"));
    Q_EMIT form().mailCheck().mailReadElsewhere(1);
    EXPECT_EQ(fake.notifications.closed, 0);
}
