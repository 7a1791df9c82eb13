// The tray icon's failure mark, its tip's failure lines and the count of waiting messages, as
// the accounts' last checks call for them.
#include "support/Recorders.h"

#include "app/TForm1.h"
#include "notify/TrayBadges.h"
#include "notify/TrayIcon.h"
#include "platform/TextBreaks.h"
#include "platform/tray/StatusNotifierItem.h"
#include "platform/tray/TrayDBusTypes.h"
#include "platform/tray/TrayIconSizes.h"
#include "settings/AccountStatus.h"
#include "settings/SettingsStore.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

const QColor failureRed(200, 24, 24);
const QColor countBlue(16, 72, 168);

bool near(QRgb pixel, const QColor &colour)
{
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - colour.red()) <= 2
        && std::abs(qGreen(pixel) - colour.green()) <= 2
        && std::abs(qBlue(pixel) - colour.blue()) <= 2;
}

// How many pixels of the picture's quarter are of the colour; `right` and `bottom` say which.
int pixelsOf(const QImage &picture, const QColor &colour, bool right, bool bottom)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int half = image.width() / 2;
    int count = 0;
    for (int y = bottom ? half : 0; y < (bottom ? image.height() : half); ++y) {
        for (int x = right ? half : 0; x < (right ? image.width() : half); ++x)
            count += near(image.pixel(x, y), colour) ? 1 : 0;
    }
    return count;
}

int whitePixels(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == qRgba(255, 255, 255, 255) ? 1 : 0;
    }
    return count;
}

QImage sizeOf(const QIcon &icon, int size)
{
    return icon.pixmap(QSize(size, size), 1.0).toImage();
}

AccountStatus::LastCheck good(int count)
{
    return { true, false, {}, {}, count, QTime(10, 0) };
}

AccountStatus::LastCheck failed(const QString &reason)
{
    return { true, true, reason, {}, 0, QTime(10, 0) };
}

// The main window on faked desktop services, account 1 ("Maison") and 2 ("Bureau") watched.
class TrayBadgesTest : public ::testing::Test
{
protected:
    TForm1 &start(bool countOnIcon)
    {
        const QList<std::pair<const char *, QString>> values { { "02", "ThunderBird" },
            { "05", "5" }, { "08", "Maison" }, { "09", "jdupont" }, { "10", "s3cret" },
            { "11", "pop.exemple.fr" }, { "20", "verifcpt1" }, { "12", "Bureau" }, { "13", "jean" },
            { "14", "s3cret" }, { "15", "imap.exemple.fr" }, { "21", "cpt2verif" },
            { "NombreSurIcone", countOnIcon ? "Oui" : "Non" } };
        for (const auto &[name, text] : values)
            settings.WriteSetting(QLatin1String(name), text);
        form = std::make_unique<TForm1>(desktop, settings);
        form->createSettingsWindow();
        return *form;
    }

    QIcon icon() const { return fake.tray.updates.last().icon; }
    QString tip() const { return fake.tray.updates.last().tip; }

    FakeDesktop fake;
    Desktop desktop = fake.desktop();
    SettingsStore settings { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
    std::unique_ptr<TForm1> form;
};

// One failed check may be the network's hiccup; the second in a row marks the icon and names
// the account and its reason in the tip; one good check clears both.
TEST_F(TrayBadgesTest, TwoFailuresInARowMarkTheIconUntilAGoodCheck)
{
    TForm1 &main = start(false);
    AccountStatus &status = main.accountStatus();
    const QString reason = QStringLiteral("mot de passe refusé par le serveur");
    const QString plainTip = QStringLiteral("Tarvemo pour\nThunderBird");

    struct Step
    {
        const char *what;
        AccountStatus::LastCheck check;
        bool marked;
    };
    const QList<Step> steps {
        { "first failure", failed(reason), false },
        { "second failure", failed(reason), true },
        { "third failure", failed(reason), true },
        { "good check", good(0), false },
        { "failure after the good check", failed(reason), false },
    };
    for (const Step &step : steps) {
        status.setLastCheck(1, step.check);
        ASSERT_FALSE(fake.tray.updates.isEmpty()) << step.what;
        const QString shownTip = tip();
        EXPECT_EQ(shownTip.contains(QStringLiteral("Maison : ") + reason), step.marked)
            << step.what << ": " << shownTip.toStdString();
        EXPECT_TRUE(shownTip.startsWith(QStringLiteral("Tarvemo pour"))) << step.what;
        for (const int size : trayIconSizes) {
            const QImage picture = sizeOf(icon(), size);
            ASSERT_EQ(picture.size(), QSize(size, size)) << step.what;
            EXPECT_EQ(pixelsOf(picture, failureRed, true, false) > size * size / 16, step.marked)
                << step.what << " at " << size;
        }
    }
    // Every failure of an account is on the tip within the limit of the X tray's tips.
    status.setLastCheck(2, failed(QString(200, u'x')));
    status.setLastCheck(2, failed(QString(200, u'x')));
    status.setLastCheck(1, failed(reason));
    EXPECT_LE(tip().size(), TrayIcon::tipLimit);
    EXPECT_TRUE(tip().contains(QStringLiteral("Maison : ") + reason));
    EXPECT_TRUE(tip().contains(QStringLiteral("Bureau : x")));
    status.setLastCheck(1, good(0));
    status.setLastCheck(2, good(0));
    EXPECT_EQ(displayLines(tip()), plainTip);
}

// Checks end every few minutes: an unchanged state leaves the icon alone.
TEST_F(TrayBadgesTest, TheTrayIsToldOnlyOfAChange)
{
    TForm1 &main = start(false);
    const qsizetype before = fake.tray.updates.size();
    main.accountStatus().setLastCheck(1, good(3));
    main.accountStatus().setLastCheck(1, good(4));
    EXPECT_EQ(fake.tray.updates.size(), before) << "no count is shown, nothing changed";
    main.accountStatus().setLastCheck(1, failed(QStringLiteral("délai dépassé")));
    main.accountStatus().setLastCheck(1, failed(QStringLiteral("délai dépassé")));
    EXPECT_EQ(fake.tray.updates.size(), before + 1);
    main.accountStatus().setLastCheck(1, failed(QStringLiteral("délai dépassé")));
    EXPECT_EQ(fake.tray.updates.size(), before + 1);
}

// With the option on, the waiting messages of the watched accounts are drawn on the icon at
// every size, in the bottom-right corner.
TEST_F(TrayBadgesTest, CountOfWaitingMessagesIsDrawnAtEverySize)
{
    TForm1 &main = start(true);
    const QIcon plain = icon();
    main.accountStatus().setLastCheck(1, good(3));
    main.accountStatus().setLastCheck(2, good(4));
    EXPECT_EQ(TrayBadges::of(main.accountStatus(), main.configuration()).waiting, 7);
    for (const int size : trayIconSizes) {
        const QImage picture = sizeOf(icon(), size);
        ASSERT_EQ(picture.size(), QSize(size, size));
        EXPECT_GT(pixelsOf(picture, countBlue, true, true), size * size / 32) << size;
        // The plate sits in the bottom-right corner; the top-left one is the program's own.
        const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(near(straight.pixel(size - 1, size - 1), countBlue)) << size;
        EXPECT_EQ(straight.pixel(0, 0),
            sizeOf(plain, size).convertToFormat(QImage::Format_ARGB32).pixel(0, 0))
            << size;
    }
    main.accountStatus().setLastCheck(1, good(0));
    main.accountStatus().setLastCheck(2, good(0));
    EXPECT_EQ(sizeOf(icon(), 16), sizeOf(plain, 16)) << "nothing waits";
}

// At 16 px each count has its own picture, in white on the plate, and none runs off the icon.
TEST(TrayBadgesDrawing, EveryCountIsItsOwnPictureAt16Pixels)
{
    QImage blank(16, 16, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QSet<QByteArray> seen;
    for (const int count : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42, 99, 100, 5000 }) {
        TrayBadges badges;
        badges.waiting = count;
        const QImage drawn = badges.drawn(blank).convertToFormat(QImage::Format_ARGB32);
        EXPECT_GE(whitePixels(drawn), 6) << count;
        const QByteArray bytes(
            reinterpret_cast<const char *>(drawn.constBits()), drawn.sizeInBytes());
        if (count <= 100) {
            EXPECT_FALSE(seen.contains(bytes)) << count << " looks like another count";
        }
        seen.insert(bytes);
    }
    // Above 99 the plate says "99+" whatever the number.
    TrayBadges hundred;
    hundred.waiting = 100;
    TrayBadges many;
    many.waiting = 5000;
    EXPECT_EQ(hundred.drawn(blank), many.drawn(blank));
}

// A StatusNotifier tray shows the failure lines as the tip's description, as plain text.
TEST(TrayBadgesTip, FailureLinesAreTheDescriptionOfTheItemsTip)
{
    TrayBadges badges;
    badges.failures = { QStringLiteral("Maison : mot de passe refusé par le serveur"),
        QStringLiteral("<b>Bureau</b> : délai dépassé") };
    StatusNotifierItem item;
    item.setToolTip(badges.tip(QStringLiteral("Tarvemo pour\rThunderBird"), TrayIcon::tipLimit));
    const TrayToolTip shown = item.toolTip();
    EXPECT_EQ(shown.title, QStringLiteral("Tarvemo pour"));
    EXPECT_EQ(shown.description,
        QStringLiteral("ThunderBird\nMaison : mot de passe refusé par le serveur\n"
                       "&lt;b&gt;Bureau&lt;/b&gt; : délai dépassé"));
}

} // namespace
