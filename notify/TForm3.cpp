#include "notify/TForm3.h"

#include "notify/ClickableLabel.h"
#include "notify/TMyImage.h"
#include "platform/Desktop.h"
#include "platform/TextBreaks.h"
#include "platform/files/DataFiles.h"
#include "platform/notices/Taskbar.h"
#include "platform/sound/Sound.h"
#include "platform/ui/Artwork.h"
#include "platform/ui/ExposedControls.h"
#include "shape/TManyShape.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

static void initPopupResources()
{
    Q_INIT_RESOURCE(popup_artwork);
}

Q_LOGGING_CATEGORY(lcPopup, "tarvemo.popup", QtWarningMsg)

namespace {

const QString failureTitle = QStringLiteral("Vérification impossible");
const QString statusTitle = QStringLiteral("Tarvemo");
const QString soundName = QStringLiteral("Infobulle.wav");
const QString closeName = QStringLiteral("Fermer");
const QString openMailClientName = QStringLiteral("Ouvrir le logiciel de messagerie");

// The window's width and the close button's left edge.
struct PopupWidth
{
    int width;
    int closeButtonLeft;
};

// By the number of messages waiting, each line in turn so that the last one that holds wins,
// then by the title of a failure or a status notice.
PopupWidth widthFor(qint64 newMailTotal, const QString &title)
{
    PopupWidth result { 186, 161 };
    if (newMailTotal >= 2 && newMailTotal <= 9)
        result = { 192, 167 };
    if (newMailTotal > 9)
        result = { 200, 175 };
    if (newMailTotal > 99)
        result = { 207, 182 };
    if (title == failureTitle)
        result = { 190, 165 };
    if (title == statusTitle)
        result = { 132, 106 };
    return result;
}

// The window's top-left corner beside the taskbar; an unknown edge keeps the current place.
QPoint placeBeside(const TaskbarPosition &taskbar, QSize size, QPoint current)
{
    const int W = size.width();
    const int H = size.height();
    const int TH = std::abs(taskbar.taskbar.height());
    const int TW = std::abs(taskbar.taskbar.width());
    const int SH = taskbar.screen.height();
    const int WW = taskbar.workArea.width();
    switch (taskbar.edge) {
    case TaskbarPosition::Left:
        return { TW + 15, SH - (H + 15) };
    case TaskbarPosition::Top:
        return { WW - (W + 15), TH + 15 };
    case TaskbarPosition::Right:
        return { WW - (W + 15), SH - (H + 15) };
    case TaskbarPosition::Bottom:
        return { WW - (W + 15), SH - (H + TH + 15) };
    default:
        return current;
    }
}

// The panel was drawn for a narrower font than most desktops have: a label whose widest line
// would run past its room gets a smaller size, down to a still readable one.
void fitFont(ClickableLabel &label, const QFont &font, int room)
{
    const QStringList lines = label.text().split(u'\n');
    QFont fitted = font;
    const auto widest = [&lines](const QFontMetrics &metrics) {
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    while (widest(QFontMetrics(fitted)) > room && fitted.pointSizeF() > 6.5)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    label.setFont(fitted);
}

ClickableLabel *makeLabel(QWidget *parent, const char *name, QPoint position)
{
    auto *label = new ClickableLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(position);
    return label;
}

} // namespace

TForm3::TForm3(Desktop &desktop)
    // A tool window has no taskbar button.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_desktop(desktop)
{
    initPopupResources();
    setObjectName(QStringLiteral("Form3"));
    // A notification must not take the keyboard from what the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    setFont(font);
    move(designPosition);

    createControls();
    connectHandlers();
    takeKeyboard();
    exposeToScreenReaders();
}

TForm3::~TForm3() = default;

void TForm3::createControls()
{
    ManyShape1 = new TManyShape(this);
    ManyShape1->setObjectName(QStringLiteral("ManyShape1"));
    ManyShape1->setShape(TManyShape::gstRoundRect);
    ManyShape1->setBackColor(clInfoBk);
    ManyShape1->setSurfaceType(TManyShape::stBrushOpaque);
    ManyShape1->setPattern(TManyShape::bsClear);
    ManyShape1->setOutlineColor(clBlack);
    ManyShape1->setOutlineStyle(TManyShape::psSolid);
    ManyShape1->setOutlineWidth(1);
    ManyShape1->setShadowOrient(TManyShape::soNone);
    ManyShape1->setForeColor(clBlack);
    ManyShape1->setGradientToColor(clBlack);
    ManyShape1->setShadowColor(clBlack);
    ManyShape1->setFillDirection(TManyShape::gdUp);
    ManyShape1->setShadowDepth(5);
    ManyShape1->setInVectorPercent(50);
    ManyShape1->setStartingAngle(90);
    ManyShape1->setVectors(10);
    ManyShape1->setRoundPerc(10);

    Image1 = ownArtwork(QStringLiteral(":/popup/close-rest.png"));
    Image2 = ownArtwork(QStringLiteral(":/popup/close-hover.png"));
    Image3 = ownArtwork(QStringLiteral(":/popup/close-pressed.png"));
    Image5 = ownArtwork(QStringLiteral(":/popup/information.png"));
    Image6 = ownArtwork(QStringLiteral(":/popup/warning.png"));

    Image4 = makeLabel(this, "Image4", { 8, 8 });
    Image4->resize(18, 18);
    Label1 = makeLabel(this, "Label1", { 32, 9 });
    QFont bold = font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setText(QStringLiteral("Vous n'avez rien reçu"));
    Label2 = makeLabel(this, "Label2", { 12, 30 });
    // The window's height counts lineHeight pixels a line, so a font shrunk to fit the width
    // must keep that spacing or the text ends short of the window's bottom.
    Label2->setLineHeight(lineHeight);
    Label2->setText(QStringLiteral("Aucun email n'est disponible"));

    MyImage1 = new TMyImage(this);
    MyImage1->setObjectName(QStringLiteral("MyImage1"));
    MyImage1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MyImage1->setGeometry(161, 7, 18, 18);
    MyImage1->setAccessibleName(closeName);
    MyImage1->setPixmap(Image1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(closeDelayMs);
}

void TForm3::connectHandlers()
{
    connect(Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
    connect(MyImage1, &TMyImage::Click, this, &TForm3::MyImage1Click);
    connect(MyImage1, &TMyImage::MouseDown, this, &TForm3::MyImage1MouseDown);
    connect(MyImage1, &TMyImage::OnMouseover, this, &TForm3::MyImage1Mouseover);
    connect(MyImage1, &TMyImage::OnMouseOut, this, &TForm3::MyImage1MouseOut);
    // Image4Click, ManyShape1Click, Label1Click and Label2Click all do the same.
    connect(Image4, &ClickableLabel::Click, this, &TForm3::panelClick);
    connect(ManyShape1, &TManyShape::Click, this, &TForm3::panelClick);
    connect(Label1, &ClickableLabel::Click, this, &TForm3::panelClick);
    connect(Label2, &ClickableLabel::Click, this, &TForm3::panelClick);
}

// Whoever activates the window (its window manager, a screen reader) finds the panel with the
// keyboard focus, the close button one Tab away; the close button shows its lit picture while
// it holds the focus.
void TForm3::takeKeyboard()
{
    // Tab alone: a click gives no focus, so the mouse never finds a button lit it did not point at.
    ManyShape1->setFocusPolicy(Qt::TabFocus);
    MyImage1->setFocusPolicy(Qt::TabFocus);
    setTabOrder(ManyShape1, MyImage1);
    ManyShape1->setAccessibleName(openMailClientName);
    MyImage1->installEventFilter(this);
}

void TForm3::exposeToScreenReaders()
{
    const Exposure::Action open { QAccessibleActionInterface::pressAction(), openMailClientName,
        [this] { panelClick(); } };
    const Exposure::Action closeWindow { closeAction, closeName, [this] { MyImage1Click(); } };
    expose(this, { QAccessible::Notification, { open, closeWindow }, {}, {} });
    expose(ManyShape1, { QAccessible::Button, { open }, {}, {} });
    expose(MyImage1,
        { QAccessible::Button,
            { { QAccessibleActionInterface::pressAction(), closeName,
                [this] { MyImage1Click(); } } },
            {}, {} });
    for (ClickableLabel *label : { Label1, Label2 })
        expose(label, { QAccessible::StaticText, {}, {}, [label] { return label->text(); } });
}

void TForm3::showNotification(const QString &title, const QString &text, qint64 total, bool failed)
{
    close();
    m_total = total;
    m_failed = failed;
    Label1->setText(displayLines(title));
    Label2->setText(displayLines(text));
    // Named before it shows, so that a screen reader announces it whole as it appears.
    setAccessibleName(spokenLines(title) + QStringLiteral(" : ") + spokenLines(text));
    // Mapped where it will stand: a window manager then keeps it there, and the screen-reader
    // bus never reads it in a passing place.
    const PopupWidth width = widthFor(m_total, Label1->text());
    applySize(width.width, width.closeButtonLeft);
    placeByTaskbar();
    show();
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm3::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm3::FormShow()
{
    const PopupWidth width = widthFor(m_total, Label1->text());
    applySize(width.width, width.closeButtonLeft);
    MyImage1->setPixmap(Image1);
    Image4->setPixmap(m_failed ? Image6 : Image5);
    Image4->setAccessibleName(
        m_failed ? QStringLiteral("Avertissement") : QStringLiteral("Information"));
    // The chime plays over a mail sound that the same check started instead of cutting it off.
    m_desktop.sound.playAlongside(findDataFile(soundName));
    m_total = 0;
    placeByTaskbar();
    Timer1->start();
    qCDebug(lcPopup).noquote() << "popup shown:" << Label1->text() << "at" << geometry();
}

void TForm3::applySize(int width, int closeButtonLeft)
{
    fitTexts(width, closeButtonLeft);
    const int lines = static_cast<int>(Label2->text().count(u'\n')) + 1;
    Label2->resize(Label2->sizeHint().width(), lines * lineHeight);
    const int height = Label2->height() + heightBesideText;
    resize(width, height);
    MyImage1->move(closeButtonLeft, MyImage1->y());
    // A one-pixel strip of the window's black shows at the right and at the bottom.
    ManyShape1->resize(width - 1, height - 1);
    const bool statusNotice = Label1->text() == statusTitle;
    ManyShape1->setRoundPerc(statusNotice ? 15 : 10);
    setMask(RoundRectRegion(TRect { 0, 0, width, height }, statusNotice ? 16 : 19));
}

void TForm3::fitTexts(int width, int closeButtonLeft)
{
    QFont bold = font();
    bold.setBold(true);
    fitFont(*Label1, bold, closeButtonLeft - Label1->x() - 2);
    Label1->adjustSize();
    fitFont(*Label2, font(), width - 2 * Label2->x());
}

void TForm3::placeByTaskbar()
{
    move(placeBeside(m_desktop.taskbar.position(), size(), pos()));
}

void TForm3::FormClose()
{
    Timer1->stop();
}

// Escape closes; Enter and Space act as a click on what holds the focus.
void TForm3::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (focusWidget() == MyImage1)
            MyImage1Click();
        else
            panelClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MyImage1 && event->type() == QEvent::FocusIn)
        MyImage1Mouseover();
    else if (watched == MyImage1 && event->type() == QEvent::FocusOut)
        MyImage1MouseOut();
    return QWidget::eventFilter(watched, event);
}

void TForm3::Timer1Timer()
{
    close();
}

void TForm3::MyImage1Click()
{
    close();
}

void TForm3::MyImage1Mouseover()
{
    MyImage1->setPixmap(Image2);
}

void TForm3::MyImage1MouseDown()
{
    MyImage1->setPixmap(Image3);
}

void TForm3::MyImage1MouseOut()
{
    MyImage1->setPixmap(Image1);
}

void TForm3::panelClick()
{
    close();
    Q_EMIT panelClicked();
}
