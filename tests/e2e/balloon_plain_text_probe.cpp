// Run on an X display with a notification area (tests/e2e/balloon_plain_text.sh): the real
// tray host shows a balloon with outside text, and Qt's balloon window holds those characters
// as plain text.
#include "platform/tray/TrayHost.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Qt's balloon class is private, so it is found by class name among visible top-level widgets; the
// first match is returned.
QWidget *balloonWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QBalloonTip") && window->isVisible())
            return window;
    }
    return nullptr;
}

QLabel *labelShowing(QWidget *window, const QString &text)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

TEST(BalloonOnX11, ShowsOutsideTextLiterally)
{
    // The balloon window being checked is Qt's own, which this test expects on the xcb platform
    // only.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SystemTrayHost host;
    QPixmap picture(16, 16);
    picture.fill(Qt::darkBlue);
    host.add(QIcon(picture), QStringLiteral("Tarvemo"));
    // Balloons are tried only after the icon has docked with a valid geometry, waiting up to ten
    // seconds.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host.available() && host.geometry().isValid(); }, 10000))
        << "the icon did not dock";
    ASSERT_TRUE(host.balloonsAvailable());
    // Asserting the Qt-drawn balloon makes sure balloonWindow() has a widget to find.
    ASSERT_EQ(host.balloonDrawer(), SystemTrayHost::BalloonDrawer::QtWindow);

    const QString title = QStringLiteral("Vous avez 1 message & <b>plus</b>");
    const QString text = QStringLiteral(
        "De : <b>x</b> & <img src=\"file:///etc/passwd\">\rSujet : R&amp;D <i>demain</i>");
    host.showBalloon(title, text, false);
    ASSERT_TRUE(QTest::qWaitFor([] { return balloonWindow() != nullptr; }, 5000))
        << "no balloon window";

    QWidget *balloon = balloonWindow();
    const QLabel *titleLabel = labelShowing(balloon, title);
    // The carriage return comes back as a newline, while the tags and the entity stay as typed.
    // The label therefore shows the characters rather than rendered markup.
    const QLabel *textLabel = labelShowing(balloon,
        QStringLiteral(
            "De : <b>x</b> & <img src=\"file:///etc/passwd\">\nSujet : R&amp;D <i>demain</i>"));
    ASSERT_NE(titleLabel, nullptr);
    ASSERT_NE(textLabel, nullptr);
    EXPECT_EQ(titleLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(textLabel->textFormat(), Qt::PlainText);
}
