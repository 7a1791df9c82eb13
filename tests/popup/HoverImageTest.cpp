// The hover picture control: one enter and one leave per visit of the pointer, and nothing
// from presses or clicks.
#include "notify/TMyImage.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

class HoverImage : public ::testing::Test
{
protected:
    HoverImage()
    {
        window.resize(100, 60);
        image->setGeometry(40, 20, 18, 18);
        image->setPixmap(QPixmap(QStringLiteral(":/popup/close-rest.png")));
        // Both connections use the image as their context object, so Qt drops the lambdas when the
        // window deletes the image, and every signal appends its name and sender in the order it
        // fires.
        QObject::connect(image, &TMyImage::OnMouseover, image, [this](QObject *sender) {
            events << QStringLiteral("over");
            senders << sender;
        });
        QObject::connect(image, &TMyImage::OnMouseOut, image, [this](QObject *sender) {
            events << QStringLiteral("out");
            senders << sender;
        });
        window.show();
        // Point (5, 5) lies outside the image, which covers x 40 to 57 and y 20 to 37, so the
        // pointer starts each test outside it and the test's first move into the image is an
        // entry.
        QTest::mouseMove(&window, QPoint(5, 5));
    }

    QWidget window;
    TMyImage *image = new TMyImage(&window);
    QStringList events;
    QList<QObject *> senders;
};

TEST_F(HoverImage, OneVisitRaisesOneEnterThenOneLeave)
{
    QTest::mouseMove(image, QPoint(9, 9));
    // This point is still inside the 18 x 18 image, so the move must not raise a second enter.
    QTest::mouseMove(image, QPoint(12, 4));
    // Window point (90, 50) lies outside the image, which gives the one leave.
    QTest::mouseMove(&window, QPoint(90, 50));
    EXPECT_EQ(events, (QStringList { QStringLiteral("over"), QStringLiteral("out") }));
    EXPECT_EQ(senders, (QList<QObject *> { image, image }));
}

TEST_F(HoverImage, PressesAndClicksRaiseNeither)
{
    QTest::mouseMove(image, QPoint(9, 9));
    // The spies start after the entry move, so they count only what the two clicks cause.
    QSignalSpy clicks(image, &TMyImage::Click);
    QSignalSpy presses(image, &TMyImage::MouseDown);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseClick(image, Qt::RightButton, {}, QPoint(9, 9));
    EXPECT_EQ(events, QStringList { QStringLiteral("over") });
    // The base control's own clicks still come through.
    EXPECT_EQ(clicks.size(), 1);
    // Each click presses once, so there are two presses, yet only one of the two buttons is
    // expected to count as a click.
    EXPECT_EQ(presses.size(), 2);

    QTest::mouseMove(&window, QPoint(90, 50));
    EXPECT_EQ(events, (QStringList { QStringLiteral("over"), QStringLiteral("out") }));
}

TEST_F(HoverImage, EachVisitIsReported)
{
    // Each round trip ends outside the image, so the next move into it is a fresh entry.
    for (int visit = 0; visit < 3; ++visit) {
        QTest::mouseMove(image, QPoint(9, 9));
        QTest::mouseMove(&window, QPoint(90, 50));
    }
    EXPECT_EQ(events.join(u' '), QStringLiteral("over out over out over out"));
}

} // namespace
