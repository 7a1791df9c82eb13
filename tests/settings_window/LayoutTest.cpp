// The window's frame, control positions, hints, keyboard order, edit limits and dialogs.
#include "SettingsWindowFixture.h"

#include "mail/ServerAddress.h"
#include "settings/AccountStatus.h"

#include "platform/TextBreaks.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Layout tests start from the same complete stored configuration as the handler tests.
class LayoutTest : public SettingsWindowFixture
{
protected:
    void SetUp() override
    {
        storeComplete();
        load();
    }

    // A missing name records a non-fatal failure naming the control and returns null, so a caller
    // that dereferences the result must check it itself, as ASSERT_NE does below.
    QWidget *control(const char *name)
    {
        auto *widget = form().findChild<QWidget *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

// Size, minimum and maximum all equal 283 by 209, so the window cannot be resized; title and close
// hints are on, minimize and maximize off, and loading alone never shows it.
TEST_F(LayoutTest, WindowHasFixedClientAreaTitleCloseBoxAndSmallFont)
{
    TForm2 &window = form();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarvemo"));
    EXPECT_EQ(window.size(), QSize(283, 209));
    EXPECT_EQ(window.minimumSize(), QSize(283, 209));
    EXPECT_EQ(window.maximumSize(), QSize(283, 209));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.font().pointSize(), 8);
    EXPECT_FALSE(window.isVisible()) << "a loaded window stays hidden";
    EXPECT_FALSE(window.windowIcon().isNull());
}

// The five pages must be in this order, and the fourth caption keeps its two trailing spaces,
// since captions are compared exactly through shownText.
TEST_F(LayoutTest, PagesHaveTheirCaptionsAndTheFirstIsShownAtCreation)
{
    const QTabWidget *pages = form().PageControl1;
    ASSERT_EQ(pages->count(), 5);
    const QStringList captions { QStringLiteral("Réglages"), QStringLiteral("Compte n°1"),
        QStringLiteral("Compte n°2"), QStringLiteral("Compte n°3  "), QStringLiteral("Avis") };
    const QList<QWidget *> sheets { form().TabSheet1, form().TabSheet2, form().TabSheet3,
        form().TabSheet4, form().TabSheet5 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shownText(pages->tabText(i)), captions[i]);
        EXPECT_EQ(pages->widget(i), sheets[i]);
    }
    EXPECT_EQ(pages->currentWidget(), form().TabSheet1);
}

// For controls checked only by position, the size part of the geometry is zero and never compared.
struct Placement
{
    const char *name;
    const char *parent;
    QRect geometry;
};

TEST_F(LayoutTest, ControlsSitWhereTheWindowPlacesThem)
{
    // Each rectangle is in its parent's coordinates, as QWidget::geometry reports it, so the named
    // parent is checked alongside.
    const Placement placements[] = {
        { "PageControl1", "Form2", { 8, 8, 268, 160 } },
        { "GroupBox1", "TabSheet1", { 8, 4, 241, 69 } },
        { "Image1", "GroupBox1", { 8, 24, 32, 32 } },
        { "SpeedButton2", "GroupBox1", { 130, 38, 23, 22 } },
        { "Edit5", "GroupBox1", { 154, 38, 74, 21 } },
        { "GroupBox2", "TabSheet1", { 150, 78, 98, 44 } },
        { "SpeedButton1", "GroupBox2", { 50, 16, 23, 22 } },
        { "Image3", "GroupBox2", { 74, 20, 17, 17 } },
        { "GroupBox3", "TabSheet1", { 8, 78, 133, 44 } },
        { "SpeedButton3", "GroupBox3", { 8, 16, 22, 20 } },
        { "TrackBar1", "GroupBox3", { 32, 17, 59, 19 } },
        { "Label5", "GroupBox3", { 90, 19, 33, 13 } },
        { "Button1", "Form2", { 100, 175, 75, 25 } },
        { "Button2", "Form2", { 184, 175, 75, 25 } },
    };
    for (const Placement &placement : placements) {
        QWidget *widget = control(placement.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), placement.geometry) << placement.name;
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(placement.parent))
            << placement.name;
    }
    // Only the top-left corner is compared for these four controls, so their width and height can
    // follow their captions.
    const Placement topLefts[] = {
        { "RadioButton1", "GroupBox1", { 45, 20, 0, 0 } },
        { "RadioButton2", "GroupBox1", { 45, 42, 0, 0 } },
        { "RadioButton3", "GroupBox1", { 148, 20, 0, 0 } },
        { "CheckBox4", "GroupBox2", { 10, 18, 0, 0 } },
    };
    for (const Placement &placement : topLefts) {
        EXPECT_EQ(control(placement.name)->pos(), placement.geometry.topLeft()) << placement.name;
        EXPECT_EQ(
            control(placement.name)->parentWidget()->objectName(), QLatin1String(placement.parent));
    }
}

// The three account pages share one list of geometries, indexed as title, login, password, server,
// box and show/hide button.
TEST_F(LayoutTest, AccountPagesAreLaidOutAlike)
{
    const char *const pages[] = { "TabSheet2", "TabSheet3", "TabSheet4" };
    const char *const names[3][6] = {
        { "Edit1", "Edit2", "Edit3", "Edit4", "CheckBox1", "SpeedButton4" },
        { "Edit6", "Edit7", "Edit8", "Edit9", "CheckBox2", "SpeedButton5" },
        { "Edit11", "Edit12", "Edit13", "Edit14", "CheckBox3", "SpeedButton6" },
    };
    // The password edit is narrower than the others: from x 88 it is 132 wide and ends at 220,
    // leaving the 20-wide button from 224 to 244.
    const QRect geometries[] = { { 88, 8, 158, 21 }, { 88, 32, 158, 21 }, { 88, 56, 132, 21 },
        { 88, 80, 158, 21 }, { 16, 105, 225, 17 }, { 224, 56, 20, 21 } };
    for (int page = 0; page < 3; ++page) {
        for (int i = 0; i < 6; ++i) {
            QWidget *widget = control(names[page][i]);
            EXPECT_EQ(widget->geometry(), geometries[i]) << names[page][i];
            EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(pages[page]));
        }
        // The captions are compared in the order findChildren returns the labels; every label sits
        // at x 8 and only "Titre, nom :" is bold.
        const QList<QLabel *> labels = control(pages[page])->findChildren<QLabel *>();
        QStringList captions;
        for (const QLabel *label : labels) {
            captions << shownText(label->text());
            EXPECT_EQ(label->x(), 8);
            EXPECT_EQ(label->font().bold(), captions.last() == QStringLiteral("Titre, nom :"));
        }
        EXPECT_EQ(captions,
            (QStringList { QStringLiteral("Titre, nom :"), QStringLiteral("Identifiant :"),
                QStringLiteral("Mot de passe :"), QStringLiteral("Serveur pop :") }));
    }
}

// Checked after showing, so the sizes are those of a laid-out window: check boxes and radio
// buttons at least as wide as their hints, and the tab bar and account labels at exactly their
// hinted size.
TEST_F(LayoutTest, EveryCaptionFitsItsControl)
{
    TForm2 &w = form();
    w.show();
    for (QAbstractButton *button : w.findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        }
    }
    EXPECT_LE(w.PageControl1->tabBar()->sizeHint().width(), w.PageControl1->width());
    // The bar has its measured size from the first paint on: tabs side by side, none stretched.
    EXPECT_EQ(w.PageControl1->tabBar()->size(), w.PageControl1->tabBar()->sizeHint());
    for (QLabel *caption : w.TabSheet2->findChildren<QLabel *>())
        EXPECT_EQ(caption->size(), caption->sizeHint()) << caption->text().toStdString();
    // "15 min" is the widest text Label5 takes, 15 being the slider's maximum.
    EXPECT_LE(
        w.Label5->fontMetrics().horizontalAdvance(QStringLiteral("15 min")), w.Label5->width());
    EXPECT_GE(w.Edit1->font().pointSizeF(), 8.0) << "only captions that need it are drawn smaller";
}

// A window built on its own empty configuration, status and pictures shows the creation defaults
// whatever is stored; ensureControls runs before any control is read.
TEST_F(LayoutTest, CaptionsAndSliderAreAsAtCreation)
{
    Configuration configuration;
    AccountStatus status;
    MainPictures pictures;
    TForm2 fresh(desktop, store, configuration, status, pictures);
    fresh.ensureControls();
    EXPECT_EQ(fresh.GroupBox1->title(), QStringLiteral("Votre logiciel de messagerie "));
    EXPECT_EQ(fresh.GroupBox2->title(), QStringLiteral("Son à jouer "));
    EXPECT_EQ(fresh.GroupBox3->title(), QStringLiteral("Vérifications des emails "));
    EXPECT_EQ(shownText(fresh.RadioButton1->text()), QStringLiteral("Outlook Express"));
    EXPECT_EQ(shownText(fresh.RadioButton2->text()), QStringLiteral("ThunderBird"));
    EXPECT_EQ(shownText(fresh.RadioButton3->text()), QStringLiteral("Autre / Nom :"));
    EXPECT_EQ(shownText(fresh.CheckBox4->text()), QStringLiteral("Oui"));
    EXPECT_EQ(shownText(fresh.Button1->text()), QStringLiteral("Enregistrer"));
    EXPECT_EQ(shownText(fresh.Button2->text()), QStringLiteral("Annuler"));
    EXPECT_EQ(fresh.TrackBar1->minimum(), 1);
    EXPECT_EQ(fresh.TrackBar1->maximum(), 15);
    EXPECT_EQ(fresh.TrackBar1->value(), 5);
    EXPECT_EQ(fresh.TrackBar1->orientation(), Qt::Horizontal);
    EXPECT_EQ(fresh.TrackBar1->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(fresh.Label5->text(), QStringLiteral("5 min"));
    EXPECT_TRUE(fresh.Label5->alignment().testFlag(Qt::AlignRight));
    for (QCheckBox *box : { fresh.CheckBox1, fresh.CheckBox2, fresh.CheckBox3 }) {
        EXPECT_EQ(
            shownText(box->text()), QStringLiteral("Vérifier l'arrivée des emails pour ce compte"));
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_FALSE(configuration.startWithSession);
    EXPECT_FALSE(fresh.Bdr);
    EXPECT_TRUE(samePicture(fresh.SpeedButton3->icon().pixmap(16, 16), fresh.Image5));
    for (QToolButton *button : { fresh.SpeedButton1, fresh.SpeedButton2, fresh.SpeedButton3,
             fresh.SpeedButton4, fresh.SpeedButton5, fresh.SpeedButton6 }) {
        EXPECT_TRUE(button->autoRaise()) << button->objectName().toStdString();
        EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    }
    // Image2 is three 16-pixel squares side by side, which the show/hide icons cut apart at x 0,
    // 16 and 32.
    EXPECT_EQ(fresh.Image2.size(), QSize(48, 16));
    EXPECT_EQ(fresh.Image5.size(), QSize(16, 16));
    EXPECT_EQ(fresh.Image6.size(), QSize(16, 16));
    EXPECT_FALSE(samePicture(fresh.Image5, fresh.Image6));
}

// TForm2::hint gives each text with \r line marks, and the tooltip must be displayLines of it; the
// start toggle's tooltip must then hold a real newline.
TEST_F(LayoutTest, HintsAreTheWindowsOwnTextsAndTooltipsShowTheirLines)
{
    const QList<QPair<const char *, QString>> hints {
        { "SpeedButton2", QStringLiteral("Sélection d'un autre logiciel de messagerie") },
        { "Edit5", QStringLiteral("Nom de votre logiciel de messagerie (si autre)") },
        { "CheckBox4", QStringLiteral("Son pour l'arrivée des messages") },
        { "SpeedButton1", QStringLiteral("Choisir un son pour l'arrivée des messages") },
        { "Image3", QStringLiteral("Ecouter le son choisi") },
        { "TrackBar1", QStringLiteral("Délai entre chaque vérification") },
        { "SpeedButton3",
            QStringLiteral("Tarvemo ne sera pas lancé\rau démarrage de l'ordinateur") },
        { "Edit1", QStringLiteral("Nom que Tarvemo utilisera pour vous avertir") },
        { "Edit6", QStringLiteral("Nom que Tarvemo utilisera pour vous avertir") },
        { "Edit11", QStringLiteral("Nom que Tarvemo utilisera pour vous avertir") },
        { "Edit3", QStringLiteral("Mot de passe de messagerie") },
        { "Edit8", QStringLiteral("Mot de passe de messagerie") },
        { "Edit13", QStringLiteral("Mot de passe de messagerie") },
        { "SpeedButton5", QStringLiteral("Afficher/Masquer le mot de passe") },
        { "SpeedButton6", QStringLiteral("Afficher/Masquer le mot de passe") },
        { "SpeedButton4", QStringLiteral("Mot de passe protégé") },
    };
    for (const auto &[name, text] : hints) {
        EXPECT_EQ(TForm2::hint(control(name)), text) << name;
        EXPECT_EQ(control(name)->toolTip(), displayLines(text)) << name;
    }
    EXPECT_TRUE(control("SpeedButton3")->toolTip().contains(u'\n'));

    // Logins and servers carry an example; page 2's login is a full address.
    for (const char *name : { "Edit2", "Edit7", "Edit12" }) {
        const QString text = TForm2::hint(control(name));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Identifiant de messagerie (exemple : ")))
            << name;
        EXPECT_TRUE(text.endsWith(u')'));
        EXPECT_EQ(text.contains(u'@'), QLatin1String(name) == QLatin1String("Edit7")) << name;
    }
    for (const char *name : { "Edit4", "Edit9", "Edit14" }) {
        const QString text = TForm2::hint(control(name));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Serveur de messagerie (exemple : "))) << name;
        EXPECT_TRUE(text.endsWith(u')'));
    }
    // The server field's examples show both protocols, each as the field reads it.
    const QString serverHint = TForm2::hint(control("Edit4"));
    // The examples begin two characters after the first colon, the one in "exemple :", skipping ":
    // ", and stop before the closing parenthesis, hence the length size - start - 1; " ou "
    // separates the two.
    const qsizetype examplesStart = serverHint.indexOf(u':') + 2;
    const QStringList examples
        = serverHint.mid(examplesStart, serverHint.size() - examplesStart - 1).split(u" ou "_qs);
    ASSERT_EQ(examples.size(), 2) << serverHint.toStdString();
    const std::optional<mail::ServerAddress> imap = mail::parseServer(examples.at(0));
    const std::optional<mail::ServerAddress> pop3 = mail::parseServer(examples.at(1));
    ASSERT_TRUE(imap && pop3) << serverHint.toStdString();
    EXPECT_TRUE(examples.at(0).startsWith(u"imaps://"));
    EXPECT_EQ(imap->protocol, mail::Protocol::Imap);
    EXPECT_EQ(pop3->protocol, mail::Protocol::Pop3);
    // These controls must carry no tooltip at all.
    for (const char *name :
        { "CheckBox1", "CheckBox2", "CheckBox3", "Button1", "Button2", "RadioButton1", "Label5" })
        EXPECT_TRUE(control(name)->toolTip().isEmpty()) << name;
}

// Walks the keyboard focus chain from "Annuler" and names each stop, the page tabs (with their
// scroll buttons) as PageControl1.
QStringList focusOrder(TForm2 &window)
{
    // The walk starts at Button2 and follows nextInFocusChain until it comes back, so Button2 is
    // always the first name. A stop counts only if it takes Tab focus, has a name, belongs to this
    // window and differs from the previous name, which merges the tab bar and its scroll buttons
    // into one PageControl1.
    QStringList names;
    QWidget *widget = window.Button2;
    do {
        QString name = widget->objectName();
        // A scroll button's parent is the tab bar, so a widget is named after the bar when it is
        // the page control's bar or a child of it.
        const QWidget *tabs = qobject_cast<QTabBar *>(widget) ? widget : widget->parentWidget();
        if (qobject_cast<const QTabBar *>(tabs) && tabs->parentWidget() == window.PageControl1)
            name = QStringLiteral("PageControl1");
        // The sign-in window's controls are in the chain, but Tab never leaves a window.
        if ((widget->focusPolicy() & Qt::TabFocus) && !name.isEmpty() && widget->window() == &window
            && (names.isEmpty() || names.last() != name))
            names << name;
        widget = widget->nextInFocusChain();
    } while (widget != window.Button2);
    return names;
}

// The page tabs, each page as it reads (top to bottom, left to right), then "Connexion...",
// "Enregistrer" and "Annuler".
TEST_F(LayoutTest, KeyboardOrderFollowsTheLayout)
{
    // Button2 heads the list because focusOrder starts there; the chain then runs from the page
    // tabs through every page.
    const QStringList expected { "Button2", "PageControl1", "RadioButton1", "RadioButton2",
        "RadioButton3", "SpeedButton2", "Edit5", "SpeedButton3", "TrackBar1", "CheckBox4",
        "SpeedButton1", "Image3", "Edit1", "Edit2", "Edit3", "SpeedButton4", "Edit4", "CheckBox1",
        "Edit6", "Edit7", "Edit8", "SpeedButton5", "Edit9", "CheckBox2", "Edit11", "Edit12",
        "Edit13", "SpeedButton6", "Edit14", "CheckBox3", "CheckBox5", "CheckBox6", "Button4",
        "Button1" };
    EXPECT_EQ(focusOrder(form()), expected);
}

// Each mnemonic is a letter of its caption, and none is used twice where both show at once.
TEST_F(LayoutTest, CaptionsCarryMnemonicsThatDoNotClash)
{
    // For each page, the captions that show together are the three bottom buttons, every tab, that
    // page's buttons and its labels with a buddy; each must hold & followed by a character, and
    // those characters, uppercased so that o and O are one key, must be distinct.
    TForm2 &w = form();
    const QList<QPair<QWidget *, QList<QAbstractButton *>>> pages {
        { w.TabSheet1, { w.RadioButton1, w.RadioButton2, w.RadioButton3, w.CheckBox4 } },
        { w.TabSheet2, { w.CheckBox1 } },
        { w.TabSheet3, { w.CheckBox2 } },
        { w.TabSheet4, { w.CheckBox3 } },
        { w.TabSheet5, { w.CheckBox5, w.CheckBox6 } },
    };
    for (const auto &[page, buttons] : pages) {
        QStringList captions { w.Button4->text(), w.Button1->text(), w.Button2->text() };
        for (int i = 0; i < w.PageControl1->count(); ++i)
            captions << w.PageControl1->tabText(i);
        for (const QAbstractButton *button : buttons)
            captions << button->text();
        for (const QLabel *label : page->findChildren<QLabel *>())
            if (label->buddy())
                captions << label->text();
        QSet<QChar> keys;
        for (const QString &caption : std::as_const(captions)) {
            const qsizetype mark = caption.indexOf(u'&');
            // A caption with no & or with & as its last character stops the page, since no key
            // could be read from it.
            ASSERT_GE(mark, 0) << caption.toStdString();
            ASSERT_LT(mark + 1, caption.size());
            const QChar key = caption.at(mark + 1).toUpper();
            EXPECT_FALSE(keys.contains(key)) << caption.toStdString();
            keys.insert(key);
        }
    }
}

// Edit1, Edit5, Edit6 and Edit11 hold 20 characters at most: the 30-character text, typed key by
// key or pasted with " collé" appended, is cut to "abcdefghijklmnopqrst".
TEST_F(LayoutTest, TypedAndPastedTextIsHeldToEachEditsLimit)
{
    TForm2 &window = form();
    window.show();
    const QString longText = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    for (QLineEdit *edit : { window.Edit1, window.Edit5, window.Edit6, window.Edit11 }) {
        EXPECT_EQ(edit->maxLength(), 20);
        edit->clear();
        QTest::keyClicks(edit, longText);
        EXPECT_EQ(edit->text(), longText.left(20)) << edit->objectName().toStdString();
        edit->clear();
        QApplication::clipboard()->setText(longText + QStringLiteral(" collé"));
        edit->paste();
        EXPECT_EQ(edit->text(), longText.left(20)) << edit->objectName().toStdString();
    }
    // Logins, passwords and servers take long texts whole.
    const QString longLogin = QString(200, u'l');
    window.Edit2->setText(longLogin);
    EXPECT_EQ(window.Edit2->text(), longLogin);
}

// The style's password character must be '*', which the seven stars in the handler tests rely on;
// the login edit stays readable.
TEST_F(LayoutTest, PasswordsAreMaskedWithStars)
{
    for (QLineEdit *edit : { form().Edit3, form().Edit8, form().Edit13 }) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(
            edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), '*');
    }
    EXPECT_EQ(form().Edit2->echoMode(), QLineEdit::Normal);
}

// The cursor is a bitmap cursor with a pixmap and its hot spot at 6,1, and the sound picture
// itself must be set.
TEST_F(LayoutTest, SoundPictureCarriesTheProgramsHandCursor)
{
    const QCursor cursor = form().Image3->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_FALSE(cursor.pixmap().isNull());
    EXPECT_EQ(cursor.hotSpot(), QPoint(6, 1));
    EXPECT_FALSE(form().Image3->pixmap().isNull());
}

// Each show/hide icon's normal, disabled and active states are the first, second and third
// 16-pixel squares of Image2.
TEST_F(LayoutTest, ShowHideButtonsCarryTheThreeStatesOfTheirPicture)
{
    const QPixmap &strip = form().Image2;
    for (QToolButton *button : { form().SpeedButton4, form().SpeedButton5, form().SpeedButton6 }) {
        const QIcon icon = button->icon();
        EXPECT_TRUE(
            samePicture(icon.pixmap(QSize(16, 16), QIcon::Normal), strip.copy(0, 0, 16, 16)));
        EXPECT_TRUE(
            samePicture(icon.pixmap(QSize(16, 16), QIcon::Disabled), strip.copy(16, 0, 16, 16)));
        EXPECT_TRUE(
            samePicture(icon.pixmap(QSize(16, 16), QIcon::Active), strip.copy(32, 0, 16, 16)));
    }
}

} // namespace
