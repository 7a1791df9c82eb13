// What a screen reader is told of the settings window: names, states and their changes, the
// pages told apart, actions, and focus frames that can be seen.
#include "SettingsWindowFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

class ScreenReaderTest : public SettingsWindowFixture
{
protected:
    void SetUp() override
    {
        storeComplete();
        load();
    }

    static QAccessibleInterface *described(QObject *control)
    {
        return QAccessible::queryAccessibleInterface(control);
    }
};

TEST_F(ScreenReaderTest, SliderIsNamedForItsPurposeAndReadsItsValueInMinutes)
{
    showActive(form().TabSheet1);
    QAccessibleInterface *slider = described(form().TrackBar1);
    EXPECT_EQ(slider->text(QAccessible::Name),
        QStringLiteral("Délai entre chaque vérification, en minutes"));
    EXPECT_EQ(slider->text(QAccessible::Description), QStringLiteral("7 min"));
    // "7 min" beside it is its value, not what labels it.
    EXPECT_TRUE(slider->relations(QAccessible::Labelled).isEmpty());
    form().TrackBar1->setValue(12);
    EXPECT_EQ(slider->text(QAccessible::Description), QStringLiteral("12 min"));
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 12);
}

// Both switches are heard as check boxes whose state is theirs (the bus hearing each change is
// the end-to-end test's).
TEST_F(ScreenReaderTest, SwitchesAreCheckableAndTellTheirChanges)
{
    struct Switch
    {
        const char *name;
        QWidget *page;
        QToolButton *button;
        std::function<bool()> on;
        QString spokenName;
    };
    TForm2 &w = form();
    w.Edit8->clear(); // an empty password may be shown
    const QList<Switch> switches {
        { "start with the session", w.TabSheet1, w.SpeedButton3,
            [this] { return configuration().startWithSession; },
            QStringLiteral("Lancer Tarvemo au démarrage de l'ordinateur") },
        { "show/hide", w.TabSheet3, w.SpeedButton5,
            [&w] { return w.Edit8->echoMode() == QLineEdit::Normal; },
            QStringLiteral("Afficher/Masquer le mot de passe") },
    };
    for (const Switch &item : switches) {
        showActive(item.page);
        QAccessibleInterface *button = described(item.button);
        EXPECT_EQ(button->role(), QAccessible::CheckBox) << item.name;
        EXPECT_EQ(button->text(QAccessible::Name), item.spokenName) << item.name;
        EXPECT_TRUE(button->state().checkable) << item.name;
        EXPECT_FALSE(button->state().checked) << item.name;
        QTest::mouseClick(item.button, Qt::LeftButton);
        EXPECT_TRUE(item.on()) << item.name;
        EXPECT_TRUE(button->state().checked) << item.name;
        // The screen reader's own action does what a click does.
        QAccessibleActionInterface *actions = button->actionInterface();
        ASSERT_NE(actions, nullptr);
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_FALSE(item.on()) << item.name;
        EXPECT_FALSE(button->state().checked) << item.name;
        // The name stays: the state is told by the state.
        EXPECT_EQ(button->text(QAccessible::Name), item.spokenName) << item.name;
    }
    // Leaving a page masks its shown password, and the switch is off.
    QTest::mouseClick(w.SpeedButton5, Qt::LeftButton);
    ASSERT_TRUE(described(w.SpeedButton5)->state().checked);
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    EXPECT_FALSE(described(w.SpeedButton5)->state().checked);
}

TEST_F(ScreenReaderTest, AccountPagesAreToldApartByEachFieldsDescription)
{
    TForm2 &w = form();
    const QList<QPair<QString, QList<QWidget *>>> pages {
        { QStringLiteral("Compte n°1"),
            { w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.CheckBox1, w.SpeedButton4 } },
        { QStringLiteral("Compte n°2"),
            { w.Edit6, w.Edit7, w.Edit8, w.Edit9, w.CheckBox2, w.SpeedButton5 } },
        { QStringLiteral("Compte n°3"),
            { w.Edit11, w.Edit12, w.Edit13, w.Edit14, w.CheckBox3, w.SpeedButton6 } },
    };
    for (const auto &[caption, controls] : pages) {
        for (QWidget *control : controls) {
            const QString description = described(control)->text(QAccessible::Description);
            EXPECT_TRUE(description.startsWith(caption)) << description.toStdString();
            const QString hint = TForm2::hint(control);
            if (!hint.isEmpty()) {
                EXPECT_TRUE(description.endsWith(hint)) << description.toStdString();
            }
        }
    }
    // The stored password of page 1 changes its button's hint; the description follows.
    EXPECT_EQ(described(w.SpeedButton4)->text(QAccessible::Description),
        QStringLiteral("Compte n°1 : Mot de passe protégé"));
}

TEST_F(ScreenReaderTest, SoundPictureIsAButtonThatPlaysTheSound)
{
    storeValues({ { "07", fake.path(QStringLiteral("ding.wav")) } });
    load();
    QAccessibleInterface *picture = described(form().Image3);
    EXPECT_EQ(picture->role(), QAccessible::Button);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("Ecouter le son choisi"));
    ASSERT_NE(picture->actionInterface(), nullptr);
    picture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(fake.sound.played, QStringList { fake.path(QStringLiteral("ding.wav")) });
}

void collectNames(QAccessibleInterface *node, QStringList &names)
{
    names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *child = node->child(i))
            collectNames(child, names);
}

TEST_F(ScreenReaderTest, NoNameEndsOrStartsWithABlank)
{
    showActive(form().TabSheet1);
    QStringList names;
    collectNames(described(&form()), names);
    ASSERT_GT(names.size(), 30);
    for (const QString &name : std::as_const(names))
        EXPECT_EQ(name, name.trimmed());
    EXPECT_TRUE(names.contains(QStringLiteral("Compte n°3")));
    EXPECT_TRUE(names.contains(QStringLiteral("Son à jouer")));
}

// Contrast ratio of two colours as WCAG counts it.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where a focused picture button differs from the same button unfocused, it differs from the
// window's background by at least 3 to 1, all around. (The sound's picture shows a frame in the
// text's colour of its own.)
TEST_F(ScreenReaderTest, PictureButtonsShowAFocusFrameThatStandsOut)
{
    TForm2 &w = form();
    w.Edit3->clear(); // the button of a stored password takes no focus
    const QList<QPair<QWidget *, QWidget *>> buttons { { w.TabSheet1, w.SpeedButton1 },
        { w.TabSheet1, w.SpeedButton2 }, { w.TabSheet1, w.SpeedButton3 },
        { w.TabSheet2, w.SpeedButton4 } };
    for (const auto &[page, button] : buttons) {
        showActive(page);
        w.Button1->setFocus();
        const QImage unfocused = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = button->grab().toImage();
        const QColor background = w.palette().color(QPalette::Window);
        int frame = 0;
        int weak = 0;
        QSet<int> rows;
        QSet<int> columns;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (focused.pixel(x, y) == unfocused.pixel(x, y))
                    continue;
                ++frame;
                rows.insert(y);
                columns.insert(x);
                if (contrast(focused.pixelColor(x, y), background) < 3.0)
                    ++weak;
            }
        }
        const std::string name = button->objectName().toStdString();
        EXPECT_GE(frame, 2 * (button->width() + button->height()) - 20) << name;
        EXPECT_EQ(weak, 0) << name;
        EXPECT_GE(rows.size(), button->height() - 4) << name << ": the frame runs all around";
        EXPECT_GE(columns.size(), button->width() - 4) << name;
    }
}

} // namespace
