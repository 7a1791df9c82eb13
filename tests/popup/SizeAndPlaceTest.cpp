// The window's size, shape, pictures and place for each kind of notification and each taskbar
// edge.
#include "PopupFixture.h"

#include "notify/ClickableLabel.h"
#include "notify/TMyImage.h"
#include "shape/ShapeGeometry.h"
#include "shape/TManyShape.h"

#include <QLabel>

namespace {

const QString nothingTitle = QStringLiteral("Vous n'avez rien reçu");
const QString nothingText = QStringLiteral("Aucun email n'est disponible");
const QString severalText = QStringLiteral(
    "Plusieurs emails sont disponibles\rpour Maison\r\rCliquez sur cette bulle pour\rouvrir "
    "ThunderBird");
const QString connectionText = QStringLiteral(
    "Vérifiez votre connexion internet\rou vos paramètres de messagerie\r(identifiant, mot de "
    "passe, etc...)\r\rVérifiez aussi qu'un Pare-feu ne\rbloque pas ce logiciel...");
const QString readyText = QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi...");

struct SizeCase
{
    const char *name;
    QString title;
    QString text;
    qint64 newMailTotal;
    int checkFailure;
    QRect workArea; // of the 1024 x 768 screen: where it is smaller lies the taskbar
    QRect window; // expected geometry
    int closeButtonLeft;
    int roundPerc;
    int corner;
};

void PrintTo(const SizeCase &sizeCase, std::ostream *out)
{
    *out << sizeCase.name;
}

const QRect bottomBar(0, 0, 1024, 738);

const SizeCase sizeCases[] = {
    // Nothing waiting: 1024 - (186 + 15) = 823 and 768 - (56 + 30 + 15) = 667.
    { "bottom", nothingTitle, nothingText, 0, 0, bottomBar, { 823, 667, 186, 56 }, 161, 10, 19 },
    { "top", nothingTitle, nothingText, 0, 0, { 0, 30, 1024, 738 }, { 823, 45, 186, 56 }, 161, 10,
        19 },
    { "left", nothingTitle, nothingText, 0, 0, { 60, 0, 964, 768 }, { 75, 697, 186, 56 }, 161, 10,
        19 },
    { "right", nothingTitle, nothingText, 0, 0, { 0, 0, 964, 768 }, { 763, 697, 186, 56 }, 161, 10,
        19 },
    // No taskbar found: the window stays where it was, at first its design position.
    { "unknown", nothingTitle, nothingText, 0, 0, { 0, 0, 1024, 768 }, { 198, 110, 186, 56 }, 161,
        10, 19 },
    { "one message", QStringLiteral("Vous avez 1 message"),
        QStringLiteral("De : Ana\rPour : Maison\rSujet : Bonjour\r\rCliquez sur cette bulle "
                       "pour\rouvrir ThunderBird"),
        1, 0, bottomBar, { 823, 602, 186, 121 }, 161, 10, 19 },
    { "5 messages", QStringLiteral("Vous avez 5 messages"), severalText, 5, 0, bottomBar,
        { 817, 615, 192, 108 }, 167, 10, 19 },
    { "12 messages", QStringLiteral("Vous avez 12 messages"), severalText, 12, 0, bottomBar,
        { 809, 615, 200, 108 }, 175, 10, 19 },
    { "150 messages", QStringLiteral("Vous avez 150 messages"), severalText, 150, 0, bottomBar,
        { 802, 615, 207, 108 }, 182, 10, 19 },
    // The failure title wins over the number of messages; the text has six lines.
    { "failure", QStringLiteral("Vérification impossible"), connectionText, 150, 1, bottomBar,
        { 819, 602, 190, 121 }, 165, 10, 19 },
    { "status notice", QStringLiteral("Tarvemo"), readyText, 12, 0, bottomBar,
        { 877, 654, 132, 69 }, 106, 15, 16 },
    { "status notice after a failure", QStringLiteral("Tarvemo"), readyText, 0, 2,
        { 0, 30, 1024, 738 }, { 877, 45, 132, 69 }, 106, 15, 16 },
};

class SizeAndPlace : public PopupFixture, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(SizeAndPlace, FollowsTheTablesOfWidthAndEdge)
{
    const SizeCase &expected = GetParam();
    setWorkArea(expected.workArea);
    const bool warning = expected.checkFailure == 1 || expected.checkFailure == 2;

    form.showNotification(expected.title, expected.text, expected.newMailTotal, warning);

    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), expected.window);
    const int W = expected.window.width();
    const int H = expected.window.height();
    EXPECT_EQ(form.ManyShape1->geometry(), QRect(0, 0, W - 1, H - 1));
    EXPECT_EQ(form.ManyShape1->RoundPerc(), expected.roundPerc);
    EXPECT_EQ(form.mask(), RoundRectRegion(TRect { 0, 0, W, H }, expected.corner));
    EXPECT_EQ(form.MyImage1->geometry(), QRect(expected.closeButtonLeft, 7, 18, 18));
    EXPECT_EQ(form.Label2->geometry().topLeft(), QPoint(12, 30));
    EXPECT_EQ(form.Label2->height(), H - 43);
    EXPECT_EQ(form.Label1->text(), QString(expected.title).replace(u'\r', u'\n'));
    EXPECT_EQ(form.Label2->text(), QString(expected.text).replace(u'\r', u'\n'));

    EXPECT_EQ(form.Image4->pixmap().toImage(), (warning ? form.Image6 : form.Image5).toImage());
    EXPECT_EQ(form.MyImage1->pixmap().toImage(), form.Image1.toImage());
    EXPECT_EQ(fake.sound.played, QStringList { soundPath() });
    EXPECT_EQ(fake.sound.playedAlongside, QStringList { soundPath() })
        << "the chime cuts off the check's own mail sound";

    // The count served this show alone: shown again, the window is as wide as for no message.
    form.showNotification(expected.title, expected.text, 0, warning);
    const int widthWithoutCount = form.width();
    form.showNotification(expected.title, expected.text, expected.newMailTotal, warning);
    form.close();
    form.show();
    EXPECT_EQ(form.width(), widthWithoutCount);
}

INSTANTIATE_TEST_SUITE_P(
    Popup, SizeAndPlace, ::testing::ValuesIn(sizeCases), [](const auto &testCase) {
        std::string name = testCase.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// Each line of the width table holds from its first number on; the last one that holds wins.
TEST_F(PopupFixture, WidthChangesExactlyAtTheTableBounds)
{
    const QList<QPair<qint64, int>> widths { { -1, 186 }, { 0, 186 }, { 1, 186 }, { 2, 192 },
        { 9, 192 }, { 10, 200 }, { 99, 200 }, { 100, 207 }, { 100000, 207 } };
    for (const auto &[total, width] : widths) {
        form.showNotification(QStringLiteral("Vous avez des messages"), nothingText, total, false);
        EXPECT_EQ(form.width(), width) << total << " messages";
        EXPECT_EQ(form.MyImage1->x(), width - 25) << total << " messages";
    }
}

// Every "\r", "\r\n" and "\n" starts a line, empty lines included; an empty text is one line.
TEST_F(PopupFixture, HeightCountsTheLinesOfTheText)
{
    const QList<QPair<QString, int>> texts { { QString(), 56 }, { QStringLiteral("a"), 56 },
        { QStringLiteral("a\rb"), 69 }, { QStringLiteral("a\r\nb\nc"), 82 },
        { QStringLiteral("a\r\r\rb"), 95 }, { connectionText, 121 } };
    for (const auto &[text, height] : texts) {
        form.showNotification(nothingTitle, text, 0, false);
        EXPECT_EQ(form.height(), height) << text.toStdString();
    }
}

// A window shown by a taskbar is placed anew at each show; with no taskbar it stays put.
TEST_F(PopupFixture, UnknownEdgeKeepsThePlaceOfTheLastShow)
{
    form.showNotification(nothingTitle, nothingText, 0, false);
    ASSERT_EQ(form.pos(), QPoint(823, 667));
    setWorkArea(exampleScreen);
    form.showNotification(nothingTitle, severalText, 0, false);
    EXPECT_EQ(form.pos(), QPoint(823, 667));
    EXPECT_EQ(form.height(), 108);
}

// Titles and texts come from mail headers: markup shows as typed, never interpreted.
TEST_F(PopupFixture, TitleAndTextArePlainText)
{
    const QString markup = QStringLiteral("<b>x</b> & <img src=\"file:///etc/passwd\"> &amp;");
    form.showNotification(markup, markup, 0, false);
    for (const QLabel *label :
        { static_cast<QLabel *>(form.Label1), static_cast<QLabel *>(form.Label2) }) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), markup);
        // Shown literally, the text is as wide as its characters in the label's font.
        EXPECT_EQ(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(markup));
    }
}

// The long lines of the connection text fit the panel instead of running under its edge.
TEST_F(PopupFixture, TextsFitInsideThePanel)
{
    form.showNotification(QStringLiteral("Vérification impossible"), connectionText, 0, true);
    EXPECT_LE(form.Label1->geometry().right(), form.MyImage1->x());
    EXPECT_LE(form.Label2->geometry().right(), form.ManyShape1->width() - 2);
    form.showNotification(QStringLiteral("Tarvemo"), readyText, 0, true);
    EXPECT_LE(form.Label1->geometry().right(), form.MyImage1->x());
    EXPECT_LE(form.Label2->geometry().right(), form.ManyShape1->width() - 2);
}

TEST_F(PopupFixture, IsABorderlessToolWindowOnTopWithABlackEdge)
{
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.pos(), QPoint(198, 110));

    form.showNotification(nothingTitle, nothingText, 0, false);
    const QImage picture = form.grab().toImage();
    // The strip right of and below the panel shows the window's black; the panel is pale
    // yellow inside its black outline.
    EXPECT_EQ(picture.pixelColor(185, 28), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(100, 55), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(184, 28), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(150, 50), form.palette().color(QPalette::ToolTipBase));
    EXPECT_TRUE(form.Label1->font().bold());
    EXPECT_FALSE(form.Label2->font().bold());
}

} // namespace
