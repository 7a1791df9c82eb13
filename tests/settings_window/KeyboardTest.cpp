// The settings window with the keyboard alone: the Tab walk, mnemonics, Enter and Escape, and
// the client choice made with keys.
#include "SettingsWindowFixture.h"

#include "settings/MainPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

class KeyboardTest : public SettingsWindowFixture
{
protected:
    void SetUp() override
    {
        storeComplete();
        load();
    }

    // A key as the user presses it: to whatever holds the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "nothing holds the focus";
        QTest::keyClick(target, key, modifiers);
    }

    // The designer name of what holds the focus; the page tabs are `PageControl1`.
    QString focused()
    {
        const QWidget *widget = QApplication::focusWidget();
        if (!widget)
            return QStringLiteral("(none)");
        if (qobject_cast<const QTabBar *>(widget))
            return QStringLiteral("PageControl1");
        return widget->objectName();
    }
};

// One step of the walk: the keys, then where the focus stands and what else must hold.
struct Step
{
    const char *keys;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *focus;
    std::function<bool(TForm2 &)> effect;
};

bool onPage(TForm2 &w, QWidget *TForm2::*page)
{
    return w.PageControl1->currentWidget() == w.*page;
}

TEST_F(KeyboardTest, WalkThroughTheWindowWithKeysAlone)
{
    showActive(form().TabSheet1);
    TForm2 &w = form();
    w.PageControl1->tabBar()->setFocus();
    const MainPictures stock = main().pictures();
    const QList<Step> walk {
        // The client buttons are one stop.
        { "Tab", Qt::Key_Tab, {}, "RadioButton1", {} },
        { "Tab", Qt::Key_Tab, {}, "SpeedButton2", {} },
        { "Tab", Qt::Key_Tab, {}, "Edit5", {} },
        { "Tab", Qt::Key_Tab, {}, "SpeedButton3", {} },
        { "Space", Qt::Key_Space, {}, "SpeedButton3",
            [this](TForm2 &) { return configuration().startWithSession; } },
        { "Tab", Qt::Key_Tab, {}, "TrackBar1", {} },
        { "Right", Qt::Key_Right, {}, "TrackBar1",
            [](TForm2 &form) { return form.Label5->text() == QStringLiteral("8 min"); } },
        { "Tab", Qt::Key_Tab, {}, "CheckBox4", {} },
        { "Tab", Qt::Key_Tab, {}, "SpeedButton1", {} },
        { "Tab", Qt::Key_Tab, {}, "Image3", {} },
        { "Tab", Qt::Key_Tab, {}, "Button4", {} },
        { "Tab", Qt::Key_Tab, {}, "Button1", {} },
        { "Tab", Qt::Key_Tab, {}, "Button2", {} },
        { "Shift+Tab", Qt::Key_Backtab, {}, "Button1", {} },
        // Mnemonics: a client, the page tabs, a field by its caption.
        { "Alt+O", Qt::Key_O, Qt::AltModifier, "RadioButton1",
            [this, stock](TForm2 &form) {
                return form.RadioButton1->isChecked()
                    && samePicture(form.Image1->pixmap(), stock.Image5)
                    && samePicture(main().pictures().Image1, stock.Image2);
            } },
        { "Down", Qt::Key_Down, {}, "RadioButton2",
            [this, stock](TForm2 &form) {
                return form.RadioButton2->isChecked()
                    && samePicture(form.Image1->pixmap(), stock.Image6)
                    && samePicture(main().pictures().Image1, stock.Image3);
            } },
        { "Alt+U", Qt::Key_U, Qt::AltModifier, "CheckBox4",
            [this](TForm2 &) { return !configuration().soundOn; } },
        // A page shown by its mnemonic takes the focus to its first field.
        { "Alt+2", Qt::Key_2, Qt::AltModifier, "Edit6",
            [](TForm2 &form) { return onPage(form, &TForm2::TabSheet3); } },
        { "Alt+M", Qt::Key_M, Qt::AltModifier, "Edit8", {} },
        { "Tab", Qt::Key_Tab, {}, "SpeedButton5", {} },
        { "Space", Qt::Key_Space, {}, "SpeedButton5",
            [](TForm2 &form) { return form.Edit8->echoMode() == QLineEdit::Normal; } },
        { "Tab", Qt::Key_Tab, {}, "Edit9", {} },
        { "Alt+1", Qt::Key_1, Qt::AltModifier, "Edit1",
            [](TForm2 &form) {
                return onPage(form, &TForm2::TabSheet2)
                    && form.Edit8->echoMode() == QLineEdit::Password;
            } },
        { "Alt+T", Qt::Key_T, Qt::AltModifier, "Edit1", {} },
        { "Alt+S", Qt::Key_S, Qt::AltModifier, "Edit4", {} },
        // Back on a page, the focus is where it was last.
        { "Alt+R", Qt::Key_R, Qt::AltModifier, "CheckBox4",
            [](TForm2 &form) { return onPage(form, &TForm2::TabSheet1); } },
    };
    for (const Step &step : walk) {
        press(step.key, step.modifiers);
        EXPECT_EQ(focused(), QLatin1String(step.focus)) << step.keys << " to " << step.focus;
        // A mnemonic presses its button a moment later, as a click shows.
        if (step.effect) {
            EXPECT_TRUE(QTest::qWaitFor([&step, this] { return step.effect(form()); }, 2000))
                << step.keys << " had no effect";
        }
    }
}

TEST_F(KeyboardTest, EnterSavesAndEscapeCancels)
{
    struct Case
    {
        const char *where;
        std::function<QWidget *(TForm2 &)> focus;
        Qt::Key key;
        bool saved;
    };
    const QList<Case> cases {
        { "a field", [](TForm2 &w) { return w.Edit1; }, Qt::Key_Return, true },
        { "the slider", [](TForm2 &w) { return w.TrackBar1; }, Qt::Key_Enter, true },
        { "a client button", [](TForm2 &w) { return w.RadioButton2; }, Qt::Key_Return, true },
        { "Enregistrer", [](TForm2 &w) { return w.Button1; }, Qt::Key_Return, true },
        // Enter presses the button that holds the focus.
        { "Annuler", [](TForm2 &w) { return w.Button2; }, Qt::Key_Return, false },
        { "a field", [](TForm2 &w) { return w.Edit1; }, Qt::Key_Escape, false },
        { "Enregistrer", [](TForm2 &w) { return w.Button1; }, Qt::Key_Escape, false },
    };
    int minutes = 8;
    for (const Case &test : cases) {
        storeComplete();
        load();
        const QString before = stored(QStringLiteral("05"));
        showActive(form().TabSheet1);
        TForm2 *window = &form();
        window->TrackBar1->setValue(minutes);
        test.focus(*window)->setFocus();
        press(test.key);
        EXPECT_FALSE(window->isVisible()) << test.where;
        EXPECT_EQ(stored(QStringLiteral("05")), test.saved ? QString::number(minutes) : before)
            << test.where << (test.saved ? " did not save" : " saved");
        ++minutes;
        releaseClosedWindows();
    }
}

} // namespace
