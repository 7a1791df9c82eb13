// What the window does once shown: its close button, the clicks on the panel, its timer, and a
// notification replacing the one on screen.
#include "PopupFixture.h"

#include "notify/ClickableLabel.h"
#include "notify/NotificationDispatch.h"
#include "notify/TMyImage.h"
#include "shape/TManyShape.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString title = QStringLiteral("Vous avez 1 message");
const QString text = QStringLiteral("De : Ana\rPour : Maison\rSujet : Bonjour");

// Drives the window's timer as if its interval had run out.
void fireTimer(QTimer &timer)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout"));
}

class Behaviour : public PopupFixture
{
protected:
    Behaviour()
    {
        // The window must be gone before the mail client is asked for.
        QObject::connect(&form, &TForm3::panelClicked, &form,
            [this] { visibleAtPanelClick.append(form.isVisible()); });
    }

    QList<bool> visibleAtPanelClick;
};

TEST_F(Behaviour, CloseButtonClosesWithoutOpeningTheMailClient)
{
    form.showNotification(title, text, 1, false);
    ASSERT_TRUE(form.Timer1->isActive());
    QTest::mouseClick(form.MyImage1, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_TRUE(visibleAtPanelClick.isEmpty());
}

TEST_F(Behaviour, EveryPartOfThePanelClosesThenOpensTheMailClient)
{
    form.showNotification(title, text, 1, false);
    const QList<QPair<QWidget *, QPoint>> targets { { form.Image4, { 9, 9 } },
        { form.Label1, { 5, 5 } }, { form.Label2, { 5, 20 } },
        { form.ManyShape1, { form.ManyShape1->width() / 2, form.ManyShape1->height() - 5 } } };
    for (const auto &[target, where] : targets) {
        visibleAtPanelClick.clear();
        form.showNotification(title, text, 1, false);
        QTest::mouseClick(target, Qt::LeftButton, {}, where);
        EXPECT_EQ(visibleAtPanelClick, QList<bool> { false }) << target->objectName().toStdString();
        EXPECT_FALSE(form.Timer1->isActive());
    }
}

// The one-pixel strip of black outside the panel, and other buttons than the left, do nothing.
TEST_F(Behaviour, ClicksOutsideThePanelOrWithOtherButtonsDoNothing)
{
    form.showNotification(title, text, 1, false);
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(form.width() - 1, form.height() / 2));
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(form.width() / 2, form.height() - 1));
    QTest::mouseClick(form.Label2, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_TRUE(visibleAtPanelClick.isEmpty());
}

// A press on the text dragged off it before release is no click.
TEST_F(Behaviour, PressReleasedElsewhereIsNoClick)
{
    form.showNotification(title, text, 1, false);
    QTest::mousePress(form.Label2, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(form.Label2, Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(visibleAtPanelClick.isEmpty());
}

TEST_F(Behaviour, TimerClosesTheWindowAfterTenSeconds)
{
    form.showNotification(title, text, 1, false);
    EXPECT_EQ(form.Timer1->interval(), 10000);
    ASSERT_TRUE(form.Timer1->isActive());
    fireTimer(*form.Timer1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_TRUE(visibleAtPanelClick.isEmpty());
}

// The count of new messages serves the show it came with: shown again without one, the window
// is the narrow one.
TEST_F(Behaviour, NewMailTotalIsZeroAfterAnyShow)
{
    form.showNotification(title, text, 12, false);
    form.close();
    EXPECT_EQ(form.width(), 200);

    form.show();
    EXPECT_EQ(form.width(), 186);
    form.close();
    form.showNotification(title, text, 0, false);
    EXPECT_EQ(form.width(), 186);
}

TEST_F(Behaviour, CloseButtonLightsUpUnderThePointerAndWhenPressed)
{
    form.showNotification(title, text, 1, false);
    QTest::mouseMove(&form, QPoint(5, 40));
    EXPECT_EQ(form.MyImage1->pixmap().toImage(), form.Image1.toImage());
    QTest::mouseMove(form.MyImage1, QPoint(9, 9));
    EXPECT_EQ(form.MyImage1->pixmap().toImage(), form.Image2.toImage());
    QTest::mousePress(form.MyImage1, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(form.MyImage1->pixmap().toImage(), form.Image3.toImage());
    // Released off the button: no click, and leaving puts the picture at rest back.
    QTest::mouseRelease(form.MyImage1, Qt::LeftButton, {}, QPoint(-30, 30));
    QTest::mouseMove(&form, QPoint(5, 40));
    EXPECT_EQ(form.MyImage1->pixmap().toImage(), form.Image1.toImage());
    EXPECT_TRUE(form.isVisible());

    // A show starts with the picture at rest whatever the button showed before.
    QTest::mouseMove(form.MyImage1, QPoint(9, 9));
    form.showNotification(title, text, 1, false);
    EXPECT_EQ(form.MyImage1->pixmap().toImage(), form.Image1.toImage());
}

// The three pictures are distinct drawings of the button's size, and so are the status ones.
TEST_F(Behaviour, PicturesAreOurOwnAtTheirSizes)
{
    const QList<QPixmap> pictures { form.Image1, form.Image2, form.Image3, form.Image5,
        form.Image6 };
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].size(), QSize(18, 18)) << i;
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_NE(pictures[i].toImage(), pictures[j].toImage()) << i << " and " << j;
    }
}

// Through notification dispatch, as the program shows it where there are no balloons.
class Replacing : public PopupFixture
{
protected:
    Replacing()
    {
        fake.tray.balloons = false;
        form.installEventFilter(&hideWatcher);
    }

    // Records whether the timer still ran when the window went away.
    struct HideWatcher : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Hide)
                timerActiveAtHide.append(static_cast<TForm3 *>(watched)->Timer1->isActive());
            return false;
        }
        QList<bool> timerActiveAtHide;
    } hideWatcher;
    NotificationDispatch dispatch { desktop, status, popup };
};

TEST_F(Replacing, SecondNotificationReplacesTheFirstWithNewTextsSizeAndTimer)
{
    dispatch.ShowNotification({ title, text, AccountStatus::NoAccountFailed, 1 });
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.size(), QSize(186, 82));

    dispatch.ShowNotification({ QStringLiteral("Vous avez 12 messages"),
        QStringLiteral("Plusieurs emails sont disponibles\rpour Maison"),
        AccountStatus::NoAccountFailed, 12 });

    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Vous avez 12 messages"));
    EXPECT_EQ(
        form.Label2->text(), QStringLiteral("Plusieurs emails sont disponibles\npour Maison"));
    EXPECT_EQ(form.geometry(), QRect(809, 654, 200, 69));
    // The first window closed with its timer stopped, and the new one runs a fresh timer.
    EXPECT_EQ(hideWatcher.timerActiveAtHide, QList<bool> { false });
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 10000);
    EXPECT_EQ(fake.sound.played.size(), 2);
    EXPECT_TRUE(fake.tray.balloonsShown.isEmpty());
    // The count served that show alone.
    form.close();
    form.show();
    EXPECT_EQ(form.width(), 186);
}

} // namespace
