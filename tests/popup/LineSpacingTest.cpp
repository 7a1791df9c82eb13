// The text's lines stand 13 pixels apart on the rendered window for every kind of notice,
// whatever font size the text was shrunk to so as to fit the window's width.
#include "PopupFixture.h"

#include "notify/ClickableLabel.h"

#include <QImage>

namespace {

struct NoticeKind
{
    const char *name;
    QString title;
    QString text;
    qint64 newMailTotal;
    int checkFailure;
};

const NoticeKind noticeKinds[] = {
    { "one message", QStringLiteral("Vous avez 1 message"),
        QStringLiteral("De : Ana\rPour : Maison\rSujet : Bonjour\r\rCliquez sur cette bulle "
                       "pour\rouvrir ThunderBird"),
        1, 0 },
    { "several messages", QStringLiteral("Vous avez 12 messages"),
        QStringLiteral("Plusieurs emails sont disponibles\rpour Maison\r\rCliquez sur cette bulle "
                       "pour\rouvrir ThunderBird"),
        12, 0 },
    { "failed check", QStringLiteral("Vérification impossible"),
        QStringLiteral("Vérifiez votre connexion internet\rou vos paramètres de messagerie\r"
                       "(identifiant, mot de passe, etc...)\r\rVérifiez aussi qu'un Pare-feu "
                       "ne\rbloque pas ce logiciel..."),
        0, 1 },
    { "ready notice", QStringLiteral("Tarvemo"),
        QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi..."), 0, 0 },
    { "deactivated notice", QStringLiteral("Tarvemo"),
        QStringLiteral("Le logiciel est réduit ici\rmais désactivé..."), 0, 0 },
};

// The first row of each run of rows holding ink (dark pixels) inside the given area.
QList<int> inkRunTops(const QImage &picture, const QRect &area)
{
    QList<int> tops;
    bool inRun = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x)
            ink = picture.pixelColor(x, y).lightness() < 160;
        if (ink && !inRun)
            tops.append(y);
        inRun = ink;
    }
    return tops;
}

// Where each non-empty line's ink should start when lines stand lineHeight pixels apart.
QList<int> expectedInkTops(const ClickableLabel &label)
{
    const QFontMetrics metrics(label.font());
    QList<int> tops;
    const QStringList lines = label.text().split(u'\n');
    for (qsizetype line = 0; line < lines.size(); ++line) {
        if (lines[line].trimmed().isEmpty())
            continue;
        const int baseline
            = label.y() + static_cast<int>(line) * TForm3::lineHeight + metrics.ascent();
        tops.append(baseline + metrics.tightBoundingRect(lines[line]).top());
    }
    return tops;
}

} // namespace

TEST_F(PopupFixture, TextLinesStandThirteenPixelsApartForEveryNoticeKind)
{
    for (const NoticeKind &kind : noticeKinds) {
        SCOPED_TRACE(kind.name);
        form.showNotification(kind.title, kind.text, kind.newMailTotal, kind.checkFailure != 0);
        const QImage picture = form.grab().toImage();
        const QRect textArea = form.Label2->geometry();
        ASSERT_EQ(textArea.bottom() + 1 + TForm3::heightBesideText - 30, form.height());

        const QList<int> measured = inkRunTops(picture, textArea);
        const QList<int> expected = expectedInkTops(*form.Label2);
        ASSERT_EQ(measured.size(), expected.size())
            << "font " << form.Label2->font().pointSizeF() << " pt";
        for (qsizetype line = 0; line < expected.size(); ++line)
            EXPECT_NEAR(measured[line], expected[line], 1) << "line " << line;
        // The last line's ink lies in the window's last line slot, not short of it.
        EXPECT_GE(measured.last(), textArea.bottom() + 1 - TForm3::lineHeight);
    }
}
