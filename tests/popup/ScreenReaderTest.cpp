// The popup as a screen reader and the keyboard meet it: a notification holding its title and
// text as it appears, with its two actions, its place, and keys that do what clicks do.
#include "PopupFixture.h"

#include "notify/ClickableLabel.h"
#include "notify/TMyImage.h"
#include "shape/TManyShape.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString title = QStringLiteral("Vous avez 2 messages");
const QString text = QStringLiteral("De : Ana\rPour : Maison\rSujet : Bonjour");
// The title and text are joined by " : ", and each "\r" is read as a space, so "De : Ana\rPour" is
// spoken as "De : Ana Pour".
const QString spoken
    = QStringLiteral("Vous avez 2 messages : De : Ana Pour : Maison Sujet : Bonjour");

class PopupScreenReader : public PopupFixture
{
protected:
    // The interface is queried anew on each call, so it reflects the form as the last show left
    // it.
    QAccessibleInterface *window() { return QAccessible::queryAccessibleInterface(&form); }

    void showActive()
    {
        form.showNotification(title, text, 2, false);
        form.activateWindow();
        // The window must be active before a test sets focus and sends keys, or the keys would not
        // reach its controls.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

// Named before it shows (the bus hearing it appear is the end-to-end test's).
TEST_F(PopupScreenReader, IsANotificationNamedByItsTitleAndText)
{
    form.showNotification(title, text, 2, false);
    EXPECT_EQ(window()->role(), QAccessible::Notification);
    EXPECT_EQ(window()->text(QAccessible::Name), spoken);
    // A second show with the warning flag replaces the name, so the name follows the latest show
    // alone.
    form.showNotification(
        QStringLiteral("Vérification impossible"), QStringLiteral("Compte : x"), 0, true);
    EXPECT_EQ(
        window()->text(QAccessible::Name), QStringLiteral("Vérification impossible : Compte : x"));
    // The application holds it as one of its windows.
    QAccessibleInterface *application = window()->parent();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->role(), QAccessible::Application);
    // A non-negative index means the application lists the window among its children.
    EXPECT_GE(application->indexOfChild(window()), 0);
}

TEST_F(PopupScreenReader, ItsPlaceIsWhereItStands)
{
    form.showNotification(title, text, 2, false);
    EXPECT_EQ(window()->rect(), form.geometry());
    QAccessibleInterface *close = QAccessible::queryAccessibleInterface(form.MyImage1);
    // The close button's rectangle is in screen coordinates: the window's top-left corner moved by
    // the button's position inside the window.
    EXPECT_EQ(close->rect(),
        QRect(form.geometry().topLeft() + form.MyImage1->pos(), form.MyImage1->size()));
    // Placed anew by another taskbar, it is read there at once.
    setWorkArea(QRect(0, 40, 1024, 728));
    form.showNotification(title, text, 2, false);
    // A work area starting at y 40 puts the taskbar at the top, so the window stands 15 pixels in
    // from the right edge and 15 below the bar: x is 1024 - (width + 15) and y is 40 + 15 = 55.
    EXPECT_EQ(window()->rect().topLeft(), QPoint(1024 - (form.width() + 15), 40 + 15));
}

// The screen reader's actions, and the keys, on the window and its controls.
TEST_F(PopupScreenReader, OpensTheMailClientOrClosesByActionsAndKeys)
{
    // Each case has a label, a step run on the shown form, and whether that step must emit
    // panelClicked.
    struct Case
    {
        const char *how;
        std::function<void(TForm3 &)> act;
        bool opensMailClient;
    };
    // The step looks up the named action on the target's accessible interface and runs it, and the
    // step fails if the target offers no actions or lacks that name.
    const auto action = [](QObject *target, const QString &name) {
        return [target, name](TForm3 &) {
            QAccessibleActionInterface *actions
                = QAccessible::queryAccessibleInterface(target)->actionInterface();
            ASSERT_NE(actions, nullptr);
            ASSERT_TRUE(actions->actionNames().contains(name)) << name.toStdString();
            actions->doAction(name);
        };
    };
    // Focus goes to the chosen control with a tab reason, and the key is sent to whichever widget
    // then holds focus, so the case also checks that the focus really landed.
    const auto key = [](Qt::Key pressed, std::function<QWidget *(TForm3 &)> focus) {
        return [pressed, focus](TForm3 &window) {
            focus(window)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), pressed);
        };
    };
    const auto panel = [](TForm3 &window) -> QWidget * { return window.ManyShape1; };
    const auto closeButton = [](TForm3 &window) -> QWidget * { return window.MyImage1; };
    // Escape is sent with the panel focused, and it must close the window without opening the mail
    // client.
    const QList<Case> cases {
        { "the window's press", action(&form, QAccessibleActionInterface::pressAction()), true },
        { "the window's close", action(&form, TForm3::closeAction), false },
        { "the panel's press", action(form.ManyShape1, QAccessibleActionInterface::pressAction()),
            true },
        { "the close button's press",
            action(form.MyImage1, QAccessibleActionInterface::pressAction()), false },
        { "Enter on the panel", key(Qt::Key_Return, panel), true },
        { "Space on the panel", key(Qt::Key_Space, panel), true },
        { "Enter on the close button", key(Qt::Key_Return, closeButton), false },
        { "Space on the close button", key(Qt::Key_Space, closeButton), false },
        { "Escape", key(Qt::Key_Escape, panel), false },
    };
    // A single spy serves every case and is cleared before each one, so each case is judged only
    // by its own emissions.
    QSignalSpy opened(&form, &TForm3::panelClicked);
    for (const Case &test : cases) {
        opened.clear();
        // Every case expects the window to close, so each one shows it again first.
        showActive();
        test.act(form);
        EXPECT_FALSE(form.isVisible()) << test.how;
        // The timer must stop however the window was closed.
        EXPECT_FALSE(form.Timer1->isActive()) << test.how;
        EXPECT_EQ(opened.size(), test.opensMailClient ? 1 : 0) << test.how;
    }
}

TEST_F(PopupScreenReader, TabGoesFromThePanelToTheCloseButtonWhichLightsUp)
{
    showActive();
    form.ManyShape1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.ManyShape1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.MyImage1);
    // Focus on the close button switches its picture to Image2, and the picture goes back to
    // Image1 when focus leaves.
    EXPECT_TRUE(samePicture(form.MyImage1->pixmap(), form.Image2));
    QTest::keyClick(form.MyImage1, Qt::Key_Tab);
    // Tab from the close button brings focus back to the panel.
    EXPECT_EQ(QApplication::focusWidget(), form.ManyShape1);
    EXPECT_TRUE(samePicture(form.MyImage1->pixmap(), form.Image1));
    // A click gives neither the focus: the mouse sees no lit button it did not point at.
    EXPECT_EQ(form.MyImage1->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(form.ManyShape1->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.MyImage1)->text(QAccessible::Name),
        QStringLiteral("Fermer"));
}

} // namespace
