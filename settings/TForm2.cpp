#include "settings/TForm2.h"

#include "settings/PlacedControl.h"

#include "platform/Desktop.h"
#include "platform/TextBreaks.h"
#include "platform/programs/ProgramIcons.h"
#include "platform/sound/Sound.h"
#include "platform/ui/Artwork.h"
#include "platform/ui/ExposedControls.h"
#include "platform/ui/FileChooser.h"
#include "settings/AccountStatus.h"
#include "settings/MainPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

// Resources of a static library must be registered by hand (outside any namespace).
static void registerSettingsArtwork()
{
    Q_INIT_RESOURCE(settings_artwork);
}

namespace {

const char hintProperty[] = "tarvemoHint";
// The caption of the account page a control is on.
const char pageProperty[] = "tarvemoPage";

bool isActivationKey(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}
const QString showHideHint = QStringLiteral("Afficher/Masquer le mot de passe");
// Both protocols, each in a form the field reads as such, so that IMAP is found where users type.
const QString serverHint
    = QStringLiteral("Serveur de messagerie (exemple : imaps://imap.exemple.fr ou pop.exemple.fr)");
const QString startedHint = QStringLiteral(
    "Tarvemo sera lancé au \rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)");
// The start-with-session switch is named for what it switches; its state is its own.
const QString startSwitchName = QStringLiteral("Lancer Tarvemo au démarrage de l'ordinateur");

// A caption as it shows: without the "&" that marks its mnemonic.
QString shownCaption(QString caption)
{
    return caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The desktop style, made compact enough for the window's fixed layout, with passwords masked
// by "*" whatever the desktop would use.
class SettingsWindowStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(
        PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_TabBarTabHSpace:
            return 6;
        case PM_RadioButtonLabelSpacing:
        case PM_CheckBoxLabelSpacing:
            return 3;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // The picture buttons' focus frame in the text's colour, which stands out from the window
    // as the text does, where the desktop style's pale frame could hardly be told from it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        if (element != PE_FrameFocusRect || !qobject_cast<const QToolButton *>(widget)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(option->palette.color(QPalette::WindowText));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(widget->rect().adjusted(1, 1, -2, -2));
        painter->restore();
    }
};

// Measuring a caption shapes its text, which brings in the text shaper and the font tables it
// reads, several hundred kilobytes that a settings window which stays hidden never needs: the
// tabs take their measured sizes once first shown.
class TabBarMeasuredWhenShown final : public QTabBar
{
public:
    // As QTabWidget makes its own bar.
    TabBarMeasuredWhenShown()
    {
        setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
        setDrawBase(false);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        return m_shown ? QTabBar::tabSizeHint(index) : QSize(1, 1);
    }

    QSize minimumTabSizeHint(int index) const override
    {
        return m_shown ? QTabBar::minimumTabSizeHint(index) : QSize(1, 1);
    }

    void showEvent(QShowEvent *event) override
    {
        if (!m_shown) {
            m_shown = true;
            // The tabs are laid out again, as after a change of font.
            QEvent fontChange(QEvent::FontChange);
            QCoreApplication::sendEvent(this, &fontChange);
        }
        QTabBar::showEvent(event);
    }

private:
    bool m_shown = false;
};

class PageControl final : public QTabWidget
{
public:
    explicit PageControl(QWidget *parent)
        : QTabWidget(parent)
    {
        setTabBar(new TabBarMeasuredWhenShown);
    }
};

// A control of the window under its designer name, and the member that keeps it.
template <typename Control> struct DesignerName
{
    Control *TForm2::*member;
    const char *name;
};

// Which designer-named controls make up each account page: the one place that says so.
struct AccountMembers
{
    DesignerName<QLineEdit> title;
    DesignerName<QLineEdit> login;
    DesignerName<QLineEdit> password;
    DesignerName<QLineEdit> server;
    DesignerName<QCheckBox> box;
    DesignerName<QToolButton> showHide;
};

const AccountMembers accountMembers[3] = {
    { { &TForm2::Edit1, "Edit1" }, { &TForm2::Edit2, "Edit2" }, { &TForm2::Edit3, "Edit3" },
        { &TForm2::Edit4, "Edit4" }, { &TForm2::CheckBox1, "CheckBox1" },
        { &TForm2::SpeedButton4, "SpeedButton4" } },
    { { &TForm2::Edit6, "Edit6" }, { &TForm2::Edit7, "Edit7" }, { &TForm2::Edit8, "Edit8" },
        { &TForm2::Edit9, "Edit9" }, { &TForm2::CheckBox2, "CheckBox2" },
        { &TForm2::SpeedButton5, "SpeedButton5" } },
    { { &TForm2::Edit11, "Edit11" }, { &TForm2::Edit12, "Edit12" }, { &TForm2::Edit13, "Edit13" },
        { &TForm2::Edit14, "Edit14" }, { &TForm2::CheckBox3, "CheckBox3" },
        { &TForm2::SpeedButton6, "SpeedButton6" } },
};

template <typename Control>
Control *placeAs(
    TForm2 &form, QWidget *parent, const DesignerName<Control> &slot, const QRect &geometry)
{
    Control *control = place<Control>(parent, slot.name, geometry);
    form.*slot.member = control;
    return control;
}

QToolButton *flat(QToolButton *button)
{
    button->setAutoRaise(true);
    // Picture buttons are reached with Tab after the window's other controls.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(16, 16));
    return button;
}

QToolButton *placeFlatButton(QWidget *parent, const char *name, const QRect &geometry)
{
    return flat(place<QToolButton>(parent, name, geometry));
}

// The layout was drawn for a narrower font than most desktops use: a caption that would not fit
// its control is drawn a little smaller rather than cut off.
QFont fittingFont(QFont font, const QString &caption, int room)
{
    while (QFontMetrics(font).horizontalAdvance(caption) > room && font.pointSizeF() > 6.5)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

void fitCaption(QAbstractButton *button)
{
    const QString caption = shownCaption(button->text());
    const int chrome
        = button->sizeHint().width() - button->fontMetrics().horizontalAdvance(caption);
    button->setFont(fittingFont(button->font(), caption, button->width() - chrome));
}

// All four page tabs stay in view, with their whole captions.
void fitTabs(QTabWidget *pages)
{
    QTabBar *tabs = pages->tabBar();
    const int chrome = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs) + 4;
    QString captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions += shownCaption(tabs->tabText(i));
    tabs->setFont(fittingFont(tabs->font(), captions, pages->width() - chrome * tabs->count()));
    // The bar takes its new size now, before the window is first drawn.
    QCoreApplication::sendPostedEvents(pages, QEvent::LayoutRequest);
}

QPixmap artwork(const char *file)
{
    return ownArtwork(QStringLiteral(":/settings/") + QLatin1String(file));
}

QCursor handCursor()
{
    return QCursor(artwork("hand-cursor-32.png"), 6, 1);
}

// The three 16 x 16 states of a show/hide picture: up, disabled, pressed.
QIcon threeStateIcon(const QPixmap &strip)
{
    QIcon icon;
    icon.addPixmap(strip.copy(0, 0, 16, 16), QIcon::Normal);
    icon.addPixmap(strip.copy(16, 0, 16, 16), QIcon::Disabled);
    icon.addPixmap(strip.copy(32, 0, 16, 16), QIcon::Active);
    return icon;
}

void chainFocus(const QList<QWidget *> &order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace

TForm2::TForm2(Desktop &desktop, SettingsStore &store, Configuration &configuration,
    const AccountStatus &status, MainPictures &pictures)
    : m_desktop(desktop)
    , m_store(store)
    , m_configuration(configuration)
    , m_status(status)
    , m_pictures(pictures)
{
    setUpWindow();
    connect(&status, &AccountStatus::changed, this, &TForm2::showAccountTips);
}

TForm2::~TForm2() = default;

void TForm2::ensureControls()
{
    if (controlsBuilt())
        return;
    buildControls();
    showLoadedValues();
    connectClientChoice();
}

// Whichever way the window is shown, it is shown with its controls.
void TForm2::setVisible(bool visible)
{
    if (visible)
        ensureControls();
    QWidget::setVisible(visible);
}

void TForm2::buildControls()
{
    registerSettingsArtwork();
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    setFont(font);
    Image5 = artwork("autostart-off-16.png");
    Image6 = artwork("autostart-on-16.png");
    Image2 = artwork("showhide-48x16.png");
    buildPages();
    buildButtons();
    buildNoticePage();
    buildSignInWindow();
    setKeyboardOrder();
    connectHandlers();
    connectToConfiguration();
    connectNoticeOptions();
    connectSignIn();
    for (const Account &account : accounts())
        account.password->setEchoMode(QLineEdit::Password);
    // Made last, so it outlives the controls that use it.
    auto *style = new SettingsWindowStyle;
    style->setParent(this);
    for (QWidget *control : findChildren<QWidget *>())
        control->setStyle(style);
}

void TForm2::buildPages()
{
    PageControl1 = place<PageControl>(this, "PageControl1", { 8, 8, 268, 160 });
    PageControl1->setUsesScrollButtons(false);
    // The pages take the keyboard focus for their tab bar, and a screen reader needs a name for
    // them.
    PageControl1->setAccessibleName(QStringLiteral("Pages des réglages"));
    buildSettingsPage();
    const std::array<QWidget **, 3> accountPages { &TabSheet2, &TabSheet3, &TabSheet4 };
    const char *const pageNames[] = { "TabSheet2", "TabSheet3", "TabSheet4" };
    const QString captions[] = { QStringLiteral("Compte n°&1"), QStringLiteral("Compte n°&2"),
        QStringLiteral("Compte n°&3  ") };
    for (int i = 0; i < 3; ++i) {
        QWidget *page = new QWidget;
        page->setObjectName(QLatin1String(pageNames[i]));
        *accountPages[i] = page;
        PageControl1->addTab(page, captions[i]);
        buildAccountPage(page, i + 1);
    }
    // A screen reader says a page's name without the blanks that end a caption.
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->tabBar()->setAccessibleTabName(i, pageCaption(PageControl1->widget(i)));
    PageControl1->setCurrentWidget(TabSheet1);
}

const QString TForm2::NotStartedHint
    = QStringLiteral("Tarvemo ne sera pas lancé \rau démarrage de l'ordinateur");

QString TForm2::hint(const QWidget *control)
{
    return control->property(hintProperty).toString();
}

QString TForm2::pageCaption(const QWidget *page) const
{
    return spokenLines(shownCaption(PageControl1->tabText(PageControl1->indexOf(page))));
}

void TForm2::setHint(QWidget *control, const QString &text)
{
    control->setProperty(hintProperty, text);
    control->setToolTip(displayLines(text));
    // A picture says nothing to a screen reader: its hint is its name.
    if (qobject_cast<QToolButton *>(control) || qobject_cast<QLabel *>(control))
        control->setAccessibleName(spokenLines(text));
    describeOnItsPage(control);
}

// The three account pages are alike but for their data: each control's description starts
// with its page's caption, so that a screen reader tells them apart.
void TForm2::describeOnItsPage(QWidget *control)
{
    const QString page = control->property(pageProperty).toString();
    if (page.isEmpty())
        return;
    const QString hint = spokenLines(TForm2::hint(control));
    control->setAccessibleDescription(hint.isEmpty() ? page : page + QStringLiteral(" : ") + hint);
}

void TForm2::setUpWindow()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Tarvemo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(283, 209);
    // Closing this window must never end the program by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(QIcon(m_pictures.Icon));
}

void TForm2::buildSettingsPage()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("&Réglages"));
    buildClientGroup();
    buildSoundGroup();
    buildChecksGroup();
}

void TForm2::buildClientGroup()
{
    GroupBox1 = place<QGroupBox>(TabSheet1, "GroupBox1", { 8, 4, 241, 69 });
    GroupBox1->setTitle(QStringLiteral("Votre logiciel de messagerie "));
    nameGroup(GroupBox1);
    Image1 = place<QLabel>(GroupBox1, "Image1", { 8, 24, 32, 32 });
    // Else Qt would name the picture after its group.
    Image1->setAccessibleName(QStringLiteral("Image du logiciel de messagerie choisi"));
    RadioButton1 = place<QRadioButton>(GroupBox1, "RadioButton1", { 45, 20, 100, 17 });
    RadioButton1->setText(QStringLiteral("&Outlook Express"));
    RadioButton2 = place<QRadioButton>(GroupBox1, "RadioButton2", { 45, 42, 84, 17 });
    RadioButton2->setText(QStringLiteral("&ThunderBird"));
    RadioButton3 = place<QRadioButton>(GroupBox1, "RadioButton3", { 148, 20, 91, 17 });
    RadioButton3->setText(QStringLiteral("Autre / &Nom :"));
    SpeedButton2 = placeFlatButton(GroupBox1, "SpeedButton2", { 130, 38, 23, 22 });
    SpeedButton2->setIcon(QIcon(artwork("folder-16.png")));
    setHint(SpeedButton2, QStringLiteral("Sélection d'un autre logiciel de messagerie"));
    Edit5 = place<QLineEdit>(GroupBox1, "Edit5", { 154, 38, 74, 21 });
    Edit5->setMaxLength(20);
    setHint(Edit5, QStringLiteral("Nom de votre logiciel de messagerie (si autre)"));
    Edit5->setAccessibleName(TForm2::hint(Edit5));
}

void TForm2::buildSoundGroup()
{
    GroupBox2 = place<QGroupBox>(TabSheet1, "GroupBox2", { 150, 78, 98, 44 });
    GroupBox2->setTitle(QStringLiteral("Son à jouer "));
    nameGroup(GroupBox2);
    CheckBox4 = place<QCheckBox>(GroupBox2, "CheckBox4", { 10, 18, 40, 17 });
    CheckBox4->setText(QStringLiteral("O&ui"));
    setHint(CheckBox4, QStringLiteral("Son pour l'arrivée des messages"));
    // "Oui" alone would not say what is switched on.
    CheckBox4->setAccessibleName(TForm2::hint(CheckBox4));
    SpeedButton1 = placeFlatButton(GroupBox2, "SpeedButton1", { 50, 16, 23, 22 });
    SpeedButton1->setIcon(QIcon(artwork("folder-16.png")));
    setHint(SpeedButton1, QStringLiteral("Choisir un son pour l'arrivée des messages"));
    Image3 = place<QLabel>(GroupBox2, "Image3", { 74, 20, 17, 17 });
    Image3->setPixmap(artwork("sound-17.png"));
    setHint(Image3, QStringLiteral("Ecouter le son choisi"));
    Image3->setFocusPolicy(Qt::StrongFocus);
    Image3->setCursor(handCursor());
    expose(Image3,
        { QAccessible::Button,
            { { QAccessibleActionInterface::pressAction(), TForm2::hint(Image3),
                [this] { Image3Click(); } } },
            {}, {} });
}

void TForm2::buildChecksGroup()
{
    GroupBox3 = place<QGroupBox>(TabSheet1, "GroupBox3", { 8, 78, 133, 44 });
    GroupBox3->setTitle(QStringLiteral("Vérifications des emails "));
    nameGroup(GroupBox3);
    SpeedButton3 = placeFlatButton(GroupBox3, "SpeedButton3", { 8, 16, 22, 20 });
    SpeedButton3->setIcon(QIcon(Image5));
    exposeAsSwitch(
        SpeedButton3, [this] { return m_configuration.startWithSession; },
        [] { return startSwitchName; });
    TrackBar1 = place<QSlider>(GroupBox3, "TrackBar1", { 32, 17, 59, 19 });
    TrackBar1->setOrientation(Qt::Horizontal);
    TrackBar1->setRange(Configuration::ShortestInterval, Configuration::LongestInterval);
    TrackBar1->setPageStep(2);
    TrackBar1->setValue(5);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    setHint(TrackBar1, QStringLiteral("Délai entre chaque vérification"));
    // Named for its purpose and its unit; "5 min" beside it is its value, which a screen reader
    // would take for its name were the label tied to it.
    TrackBar1->setAccessibleName(TForm2::hint(TrackBar1) + QStringLiteral(", en minutes"));
    Label5 = place<QLabel>(GroupBox3, "Label5", { 90, 19, 33, 13 });
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label5->setText(QStringLiteral("5 min"));
    TrackBar1->setAccessibleDescription(Label5->text());
}

TForm2::Account TForm2::buildAccountPage(QWidget *page, int account)
{
    static const char *const loginExamples[3] = { "jdupont", "jean.dupont@exemple.fr", "mmartin" };
    const AccountMembers &members = accountMembers[account - 1];

    const QString captions[] = { QStringLiteral("&Titre, nom :"), QStringLiteral("&Identifiant :"),
        QStringLiteral("&Mot de passe :"), QStringLiteral("&Serveur pop :") };
    std::array<QLabel *, 4> labels {};
    for (int row = 0; row < 4; ++row) {
        auto *label = new QLabel(captions[row], page);
        label->move(8, 12 + 24 * row);
        if (row == 0) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
        labels[row] = label;
    }
    Account controls {
        placeAs(*this, page, members.title, { 88, 8, 158, 21 }),
        placeAs(*this, page, members.login, { 88, 32, 158, 21 }),
        placeAs(*this, page, members.password, { 88, 56, 132, 21 }),
        placeAs(*this, page, members.server, { 88, 80, 158, 21 }),
        placeAs(*this, page, members.box, { 16, 105, 225, 17 }),
        flat(placeAs(*this, page, members.showHide, { 224, 56, 20, 21 })),
    };
    // Each caption names its field for screen readers and moves the focus to it.
    labels[0]->setBuddy(controls.name);
    labels[1]->setBuddy(controls.login);
    labels[2]->setBuddy(controls.password);
    labels[3]->setBuddy(controls.server);
    for (QWidget *control :
        { static_cast<QWidget *>(controls.name), static_cast<QWidget *>(controls.login),
            static_cast<QWidget *>(controls.password), static_cast<QWidget *>(controls.server),
            static_cast<QWidget *>(controls.box), static_cast<QWidget *>(controls.showHide) })
        control->setProperty(pageProperty, pageCaption(page));
    controls.name->setMaxLength(20);
    setHint(controls.name, QStringLiteral("Nom que Tarvemo utilisera pour vous avertir"));
    setHint(controls.login,
        QStringLiteral("Identifiant de messagerie (exemple : %1)")
            .arg(QLatin1String(loginExamples[account - 1])));
    setHint(controls.password, QStringLiteral("Mot de passe de messagerie"));
    setHint(controls.server, serverHint);
    setHint(controls.showHide, showHideHint);
    controls.showHide->setContentsMargins(2, 2, 2, 2);
    controls.box->setText(QStringLiteral("Véri&fier l'arrivée des emails pour ce compte"));
    controls.box->setEnabled(false);
    describeOnItsPage(controls.box);
    QLineEdit *password = controls.password;
    exposeAsSwitch(
        controls.showHide, [password] { return password->echoMode() == QLineEdit::Normal; });
    return controls;
}

void TForm2::buildButtons()
{
    Button1 = place<QPushButton>(this, "Button1", { 100, 175, 75, 25 });
    Button1->setText(QStringLiteral("&Enregistrer"));
    Button2 = place<QPushButton>(this, "Button2", { 184, 175, 75, 25 });
    Button2->setText(QStringLiteral("&Annuler"));
}

// Qt names a group by its title as it is, with the blanks that end it.
void TForm2::nameGroup(QGroupBox *group)
{
    const QString name = spokenLines(group->title());
    expose(group, { QAccessible::Grouping, {}, {}, [name] { return name; } });
}

// A picture button that is on or off: the bus hears a check box whose state is `on`, pressed
// (or toggled) as a click would; its name is its hint unless given.
void TForm2::exposeAsSwitch(
    QToolButton *button, std::function<bool()> on, std::function<QString()> name)
{
    const auto click = [button] { button->click(); };
    expose(button,
        { QAccessible::CheckBox,
            { { QAccessibleActionInterface::toggleAction(), TForm2::hint(button), click },
                { QAccessibleActionInterface::pressAction(), TForm2::hint(button), click } },
            std::move(on), std::move(name) });
}

std::array<TForm2::Account, 3> TForm2::accounts() const
{
    std::array<Account, 3> controls {};
    for (int i = 0; i < 3; ++i) {
        const AccountMembers &members = accountMembers[i];
        controls[i] = { this->*members.title.member, this->*members.login.member,
            this->*members.password.member, this->*members.server.member, this->*members.box.member,
            this->*members.showHide.member };
    }
    return controls;
}

std::array<QRadioButton *, 3> TForm2::clientButtons() const
{
    return { RadioButton1, RadioButton2, RadioButton3 };
}

// In the order of `clientButtons()`.
const std::array<void (TForm2::*)(), 3> TForm2::clientChoiceHandlers {
    &TForm2::RadioButton1MouseDown, &TForm2::RadioButton2MouseDown, &TForm2::RadioButton3MouseDown
};

// As each window reads: the page tabs, the page from top to bottom and left to right, then
// "Connexion...", "Enregistrer" and "Annuler"; in the sign-in window, its lists and fields, then
// "Fermer".
void TForm2::setKeyboardOrder()
{
    QList<QWidget *> order { PageControl1, RadioButton1, RadioButton2, RadioButton3, SpeedButton2,
        Edit5, SpeedButton3, TrackBar1, CheckBox4, SpeedButton1, Image3 };
    for (const Account &account : accounts())
        order << account.name << account.login << account.password << account.showHide
              << account.server << account.box;
    order << CheckBox5 << CheckBox6 << Button4 << Button1 << Button2;
    chainFocus(order);
    chainFocus({ ComboBox1, ComboBox2, ComboBox3, ComboBox4, Button3, Edit15, Button5 });
}

void TForm2::connectHandlers()
{
    for (const Account &account : accounts()) {
        for (QLineEdit *edit : { account.name, account.login, account.server })
            connect(edit, &QLineEdit::textChanged, this,
                [this, account] { accountEditChange(account); });
        connect(account.password, &QLineEdit::textChanged, this,
            [this, account] { passwordEditChange(account); });
        connect(account.showHide, &QToolButton::clicked, this,
            [this, account] { showHideClick(account); });
    }
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm2::PageControl1Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    // The client pictures follow a mouse press, and the sound plays on a click.
    for (QWidget *watched :
        { static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2),
            static_cast<QWidget *>(RadioButton3), static_cast<QWidget *>(Image3) })
        watched->installEventFilter(this);
    for (QToolButton *button : pictureButtons())
        button->installEventFilter(this);
}

// A mouse press changes the pictures at once, before the button is checked; a choice made
// otherwise (arrow keys, Space, a screen reader's action) changes them once it is made. The
// loaded choice has its pictures already.
void TForm2::connectClientChoice()
{
    const std::array<QRadioButton *, 3> clients = clientButtons();
    for (std::size_t i = 0; i < clients.size(); ++i)
        connect(clients[i], &QRadioButton::toggled, this,
            [this, handler = clientChoiceHandlers[i]](bool checked) {
                if (checked && !m_picturesShown)
                    (this->*handler)();
            });
}

std::array<QToolButton *, 6> TForm2::pictureButtons() const
{
    return { SpeedButton2, SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6 };
}

// Space already presses a button; Enter does too on a picture button, and both play the sound
// from its picture.
bool TForm2::pressedFromKeyboard(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isActivationKey(*static_cast<QKeyEvent *>(event)))
        return false;
    if (watched == Image3) {
        Image3Click();
        return true;
    }
    auto *button = qobject_cast<QToolButton *>(watched);
    // Only the picture buttons are watched; Space is left to the button itself.
    if (!button || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space)
        return false;
    button->click();
    return true;
}

// The sound's picture shows a frame while it holds the focus, as buttons do.
void TForm2::showFocusOfImage3(QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        Image3->setFrameStyle(QFrame::Box | QFrame::Plain);
    else if (event->type() == QEvent::FocusOut)
        Image3->setFrameStyle(QFrame::NoFrame);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (pressedFromKeyboard(watched, event))
        return true;
    if (watched == Image3)
        showFocusOfImage3(event);
    const std::array<QRadioButton *, 3> clients = clientButtons();
    const auto client = std::ranges::find(clients, watched);
    if (client != clients.end() && event->type() == QEvent::MouseButtonPress) {
        (this->*clientChoiceHandlers[client - clients.begin()])();
        // The choice that may follow this press has its pictures already.
        m_picturesShown = true;
    } else if (client != clients.end() && event->type() == QEvent::MouseButtonRelease) {
        // Once the release has made its choice, or none.
        QTimer::singleShot(0, this, [this] { m_picturesShown = false; });
    } else if (watched == Image3 && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && Image3->rect().contains(mouse->position().toPoint()))
            Image3Click();
    }
    return QWidget::eventFilter(watched, event);
}

// Filling the edits runs the readiness rule, as typing would; the configuration takes back the
// values it gave.
void TForm2::showLoadedValues()
{
    const Configuration loaded = m_configuration;
    Image1->setPixmap(m_loadedClientPicture);
    if (loaded.mailClient != Configuration::MailClient::None)
        clientButtons()[static_cast<int>(loaded.mailClient) - 1]->setChecked(true);
    Edit5->setText(loaded.otherClientName);
    TrackBar1->setValue(loaded.minutes);
    CheckBox4->setChecked(loaded.soundOn);
    const std::array<Account, 3> controls = accounts();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Configuration::Account &account = loaded.accounts[i];
        controls[i].name->setText(account.title);
        controls[i].login->setText(account.login);
        controls[i].password->setText(account.password);
        controls[i].server->setText(account.server);
        controls[i].box->setChecked(account.checked);
    }
    if (loaded.startWithSession)
        SpeedButton3->setIcon(QIcon(Image6));
    setHint(SpeedButton3, loadedStartHint());
    protectStoredPasswords();
    showAccountTips();
    showNoticeOptions();
    showSignIn();
}

QString TForm2::loadedStartHint() const
{
    if (!m_configuration.loadedWhole)
        return NotStartedHint;
    if (!m_configuration.startWithSession)
        return QStringLiteral("Tarvemo ne sera pas lancé\rau démarrage de l'ordinateur");
    return QStringLiteral(
        "Tarvemo sera lancé au\rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)");
}

void TForm2::connectToConfiguration()
{
    Configuration &configuration = m_configuration;
    // No button checked is no client chosen.
    for (QRadioButton *client : clientButtons())
        connect(client, &QRadioButton::toggled, this, [this, &configuration] {
            const std::array<QRadioButton *, 3> clients = clientButtons();
            const auto chosen = std::ranges::find_if(clients, &QRadioButton::isChecked);
            configuration.mailClient = chosen == clients.end()
                ? Configuration::MailClient::None
                : static_cast<Configuration::MailClient>(chosen - clients.begin() + 1);
        });
    connect(Edit5, &QLineEdit::textChanged, this,
        [&configuration](const QString &text) { configuration.otherClientName = text; });
    connect(TrackBar1, &QSlider::valueChanged, this,
        [&configuration](int minutes) { configuration.minutes = minutes; });
    connect(CheckBox4, &QCheckBox::toggled, this,
        [&configuration](bool on) { configuration.soundOn = on; });
    const std::array<Account, 3> controls = accounts();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        Configuration::Account &account = configuration.accounts[i];
        const auto keep
            = [this, &account](QLineEdit *edit, QString Configuration::Account::*field) {
                  connect(edit, &QLineEdit::textChanged, this,
                      [&account, field](const QString &text) { account.*field = text; });
              };
        keep(controls[i].name, &Configuration::Account::title);
        keep(controls[i].login, &Configuration::Account::login);
        keep(controls[i].password, &Configuration::Account::password);
        keep(controls[i].server, &Configuration::Account::server);
        connect(controls[i].box, &QCheckBox::toggled, this,
            [&account](bool checked) { account.checked = checked; });
    }
}

void TForm2::showAccountTips()
{
    if (!controlsBuilt())
        return;
    const std::array<Account, 3> controls = accounts();
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i].box->setToolTip(m_status.tip(static_cast<int>(i) + 1));
}

// Enabling or disabling a box never touches the tick itself. The fields' texts may not have
// reached the configuration yet; the way of signing in has.
void TForm2::accountEditChange(const Account &account)
{
    const std::array<Account, 3> controls = accounts();
    const auto number = std::ranges::find(controls, account.box, &Account::box) - controls.begin();
    Configuration::Account typed = m_configuration.accounts.at(number);
    typed.title = account.name->text();
    typed.login = account.login->text();
    typed.password = account.password->text();
    typed.server = account.server->text();
    account.box->setEnabled(typed.isComplete());
}

// Once a stored password has been cleared, the show/hide button may reveal the new one.
void TForm2::passwordEditChange(const Account &account)
{
    accountEditChange(account);
    if (!account.password->text().isEmpty())
        return;
    account.showHide->setEnabled(true);
    setHint(account.showHide, showHideHint);
}

void TForm2::showHideClick(const Account &account)
{
    setPasswordShown(account, account.password->echoMode() == QLineEdit::Password);
}

void TForm2::PageControl1Change()
{
    for (const Account &account : accounts())
        setPasswordShown(account, false);
}

// The show/hide button is on while the password shows in clear; a screen reader hears it
// switch.
void TForm2::setPasswordShown(const Account &account, bool shown)
{
    const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    if (account.password->echoMode() == mode)
        return;
    account.password->setEchoMode(mode);
    tellCheckedChanged(account.showHide);
}

void TForm2::RadioButton1MouseDown()
{
    m_pictures.Image1 = m_pictures.Image2;
    Image1->setPixmap(m_pictures.Image5);
}

void TForm2::RadioButton2MouseDown()
{
    m_pictures.Image1 = m_pictures.Image3;
    Image1->setPixmap(m_pictures.Image6);
}

void TForm2::RadioButton3MouseDown()
{
    showOtherClientPictures();
}

void TForm2::showOtherClientPictures()
{
    if (m_pictures.takeOtherClientPictures(
            m_desktop.programIcons, m_configuration.otherClientProgram)) {
        Image4 = m_pictures.ClientIconSmall;
        m_pictures.Image1 = Image4;
        Image1->setPixmap(m_pictures.ClientIconLarge);
        return;
    }
    m_pictures.Image1 = m_pictures.Icon;
    Image1->setPixmap(m_pictures.Image4);
}

// The folder part of a stored path, its last separator included.
QString TForm2::chooseFile(const QString &title, const QString &filter, const QString &current)
{
    const QString folder = current.left(current.lastIndexOf(u'/') + 1);
    return m_desktop.fileChooser.chooseFile(this, title, filter, folder).value_or(QString());
}

void TForm2::SpeedButton2Click()
{
    // Programs on this desktop carry no extension, so every file is offered.
    const QString chosen = chooseFile(QStringLiteral("Sélectionnez votre logiciel de messagerie"),
        QStringLiteral("Programmes (*)"), m_configuration.otherClientProgram);
    if (chosen.isEmpty())
        return;
    m_configuration.otherClientProgram = chosen;
    showOtherClientPictures();
    m_picturesShown = true;
    RadioButton3->setChecked(true);
    m_picturesShown = false;
    Edit5->setFocus();
}

void TForm2::SpeedButton1Click()
{
    const QString chosen
        = chooseFile(QStringLiteral("Choisissez un son pour l'arrivée des messages"),
            QStringLiteral("Sons (*.wav)"), m_configuration.soundFile);
    if (!chosen.isEmpty())
        m_configuration.soundFile = chosen;
}

void TForm2::Image3Click()
{
    if (!m_configuration.soundFile.isEmpty())
        m_desktop.sound.play(m_configuration.soundFile);
}

void TForm2::TrackBar1Change()
{
    Label5->setText(QStringLiteral("%1 min").arg(TrackBar1->value()));
    TrackBar1->setAccessibleDescription(Label5->text());
}

void TForm2::SpeedButton3Click()
{
    const bool started = m_configuration.startWithSession = !m_configuration.startWithSession;
    SpeedButton3->setIcon(QIcon(started ? Image6 : Image5));
    setHint(SpeedButton3, started ? startedHint : NotStartedHint);
    Bdr = true;
    tellCheckedChanged(SpeedButton3);
}

// Enter saves and Escape cancels, as in a dialog; Enter on a button presses that button.
void TForm2::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Button2->click();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    (focused ? focused : Button1)->click();
}

// Measured when first seen: a window that stays hidden shapes none of its captions.
void TForm2::fitCaptions()
{
    for (QCheckBox *box : findChildren<QCheckBox *>())
        fitCaption(box);
    for (QRadioButton *radio : findChildren<QRadioButton *>())
        fitCaption(radio);
    fitTabs(PageControl1);
    for (QWidget *page : { TabSheet2, TabSheet3, TabSheet4 }) {
        for (QLabel *caption : page->findChildren<QLabel *>())
            caption->adjustSize();
    }
    Label5->setFont(fittingFont(Label5->font(), QStringLiteral("15 min"), Label5->width()));
    m_captionsFitted = true;
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_captionsFitted)
        fitCaptions();
    centreOnScreen();
    FormShow();
}

void TForm2::centreOnScreen()
{
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void TForm2::FormShow()
{
    Q_EMIT shown();
}

void TForm2::protectStoredPasswords()
{
    for (const Account &account : accounts()) {
        account.showHide->setIcon(threeStateIcon(Image2));
        if (account.password->text().isEmpty())
            continue;
        account.showHide->setEnabled(false);
        setHint(account.showHide, QStringLiteral("Mot de passe protégé"));
    }
}
