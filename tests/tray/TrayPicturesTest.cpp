#include "support/Recorders.h"

#include "app/TForm1.h"
#include "notify/TrayIcon.h"
#include "platform/programs/ProgramIcons.h"
#include "platform/tray/TrayDBusTypes.h"
#include "platform/ui/Artwork.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage straight(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of a colour channel between two pictures of one size. Alpha goes on
// the bus straight and is premultiplied on screen: half-transparent edges may differ by one.
int difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage first = straight(a);
    const QImage second = straight(b);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            // Under full transparency the colour is not seen.
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            largest
                = std::max({ largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                    std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}

QImage artwork(const QString &name, int size)
{
    return ownArtwork(QStringLiteral(":/main/%1-%2.png").arg(name).arg(size)).toImage();
}

QImage sizeOf(const QIcon &icon, int size)
{
    return icon.pixmap(QSize(size, size), 1.0).toImage();
}

// A main window on faked desktop services whose tray records what it is given.
class TrayPictures : public ::testing::Test
{
protected:
    TForm1 &start(const QList<std::pair<const char *, QString>> &values)
    {
        settings.WriteSetting(QStringLiteral("05"), QStringLiteral("5"));
        for (const auto &[name, text] : values)
            settings.WriteSetting(QLatin1String(name), text);
        form = std::make_unique<TForm1>(desktop, settings);
        form->trayIcon().setTrayWait(50);
        return *form;
    }

    QIcon trayIcon() const { return fake.tray.updates.last().icon; }

    FakeDesktop fake;
    Desktop desktop = fake.desktop();
    SettingsStore settings { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
    std::unique_ptr<TForm1> form;
};

// Each of the program's pictures reaches the tray at every size, drawn at that size.
TEST_F(TrayPictures, OwnArtworkGoesAtEveryTraySize)
{
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("ThunderBird"), QStringLiteral("client2") },
        { QStringLiteral("Outlook"), QStringLiteral("client1") },
        { QString(), QStringLiteral("tarvemo") },
    };
    for (const auto &[kind, name] : cases) {
        fake.tray.updates.clear();
        start({ { "02", kind } });
        const IconPixmapList sent = iconPixmaps(trayIcon());
        ASSERT_EQ(sent.size(), std::size(trayIconSizes)) << name.toStdString();
        for (const IconPixmap &pixmap : sent) {
            EXPECT_LE(difference(imageOf(pixmap), artwork(name, pixmap.width)), 1)
                << name.toStdString() << " at " << pixmap.width;
        }
        EXPECT_TRUE(trayIcon().name().isEmpty()) << "own artwork has no theme name";
    }
}

TEST_F(TrayPictures, DeactivatedPictureIsDrawnAtEverySizeToo)
{
    TForm1 &main = start({ { "02", QStringLiteral("ThunderBird") } });
    fake.screenColour.colour = QColor(40, 90, 160);
    main.Inactif();
    ASSERT_TRUE(main.Desactiver1().isChecked());
    const QIcon deactivated = trayIcon();
    // The small picture is the one composed on the tray's colour, as before.
    EXPECT_EQ(straight(sizeOf(deactivated, 16)),
        TrayIcon::composeDeactivated(
            main.pictures().Image3, main.pictures().Image7, QColor(40, 90, 160)));
    for (const int size : { 32, 64, 128 }) {
        const QImage picture = sizeOf(deactivated, size);
        ASSERT_EQ(picture.size(), QSize(size, size));
        const QImage normal = artwork(QStringLiteral("client2"), size);
        const QImage sign = artwork(QStringLiteral("noentry"), size);
        // Outside the sign the client's picture, inside it the sign, both at full size.
        EXPECT_EQ(picture.pixel(size / 8, size / 8), normal.pixel(size / 8, size / 8)) << size;
        const int centre = size * 23 / 32;
        EXPECT_EQ(picture.pixel(centre, centre - size / 8), sign.pixel(centre, centre - size / 8))
            << size;
        EXPECT_NE(picture.pixel(centre, centre - size / 8), normal.pixel(centre, centre - size / 8))
            << size;
    }

    main.Inactif();
    EXPECT_LE(difference(sizeOf(trayIcon(), 64), artwork(QStringLiteral("client2"), 64)), 1);
}

// A picture that exists at 16 pixels only is sent at that size only: the tray scales it, not us.
TEST(TrayIconSizes, DeactivatedSizesNeverScaleUp)
{
    QPixmap small(16, 16);
    small.fill(Qt::green);
    QIcon overlay;
    for (const int size : trayIconSizes) {
        QPixmap sign(size, size);
        sign.fill(Qt::transparent);
        overlay.addPixmap(sign);
    }
    const QIcon sizes = TrayIcon::deactivatedSizes(small, QIcon(small), overlay);
    EXPECT_EQ(iconPixmaps(sizes).size(), 1);
    EXPECT_EQ(difference(sizeOf(sizes, 16), small.toImage()), 0);
}

// The tray of an X session draws one size: the others are read only if asked for.
TEST(OwnArtworkSizes, EachSizeIsReadWhenFirstAskedFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pattern = folder.filePath(QStringLiteral("picture-%1.png"));
    const QList<std::pair<int, QColor>> drawn
        = { { 22, Qt::red }, { 32, Qt::green }, { 64, Qt::blue } };
    for (const auto &[side, colour] : drawn) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(pattern.arg(side), "PNG"));
    }
    QPixmap small(16, 16);
    small.fill(Qt::yellow);
    const int sides[] = { 16, 22, 32, 64 };
    const QIcon icon = ownArtworkSizes(small, pattern, sides);
    EXPECT_EQ(icon.availableSizes(),
        QList<QSize>({ QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(64, 64) }));
    ASSERT_TRUE(QFile::remove(pattern.arg(64)));

    const struct
    {
        QSize asked;
        QSize given;
        QColor colour;
    } cases[] = {
        { QSize(16, 16), QSize(16, 16), Qt::yellow },
        { QSize(22, 22), QSize(22, 22), Qt::red },
        // Between two sizes, the larger one drawn down to the box.
        { QSize(30, 30), QSize(30, 30), Qt::green },
        { QSize(32, 32), QSize(32, 32), Qt::green },
        // An X notification area gives its icons tall boxes: the picture stays square.
        { QSize(22, 28), QSize(22, 22), Qt::green },
    };
    for (const auto &row : cases) {
        const QImage picture = icon.pixmap(row.asked, 1.0).toImage();
        ASSERT_EQ(picture.size(), row.given) << row.asked.width() << "x" << row.asked.height();
        EXPECT_EQ(icon.actualSize(row.asked), row.given);
        EXPECT_EQ(picture.pixelColor(row.given.width() / 2, row.given.height() / 2), row.colour)
            << row.asked.width() << "x" << row.asked.height();
    }
    // Painted into such a box, it is the picture made for the box's width, centred.
    QImage box(22, 28, QImage::Format_ARGB32);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    icon.paint(&painter, box.rect());
    painter.end();
    EXPECT_EQ(box.pixelColor(11, 14), QColor(Qt::red));
    EXPECT_EQ(box.pixelColor(11, 1).alpha(), 0);
    // Removed before anyone asked for it: it was never read.
    EXPECT_TRUE(sizeOf(icon, 64).isNull());
    EXPECT_NE(icon.pixmap(QSize(22, 22), 1.0, QIcon::Disabled).toImage(), sizeOf(icon, 22));
}

// A mail program listed by the desktop gives its theme icon (and its name, for the tray);
// a program the desktop does not list has no picture, and the tray keeps the program's own.
class ProgramPicturesFromDesktop : public TrayPictures
{
protected:
    void SetUp() override
    {
        const QString themes = fake.path(QStringLiteral("icons"));
        const QString theme = themes + QStringLiteral("/hicolor");
        QDir().mkpath(theme + QStringLiteral("/48x48/apps"));
        QDir().mkpath(theme + QStringLiteral("/16x16/apps"));
        QFile index(theme + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps\n\n"
                    "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
        for (const int size : { 16, 48 }) {
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(size == 16 ? Qt::red : Qt::darkRed);
            ASSERT_TRUE(
                image.save(theme + QStringLiteral("/%1x%1/apps/courrier-test.png").arg(size)));
        }
        QIcon::setThemeSearchPaths({ themes });
        QIcon::setThemeName(QStringLiteral("hicolor"));

        listed = fake.makeFile(QStringLiteral("bin/courrier"), "#!/bin/sh\n");
        unlisted = fake.makeFile(QStringLiteral("bin/script"), "#!/bin/sh\n");
        QFile::setPermissions(listed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(unlisted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString applications
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(applications);
        QFile entry(applications + QStringLiteral("/courrier-test.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Courrier\nExec=" + listed.toUtf8()
            + " %u\nIcon=courrier-test\n");
    }

    void TearDown() override
    {
        QFile::remove(qEnvironmentVariable("XDG_DATA_HOME")
            + QStringLiteral("/applications/courrier-test.desktop"));
    }

    QString listed;
    QString unlisted;
};

TEST_F(ProgramPicturesFromDesktop, ListedProgramGivesItsThemeIconAndName)
{
    const auto pictures = DesktopProgramIcons().picturesOf(listed);
    ASSERT_TRUE(pictures.has_value());
    EXPECT_EQ(pictures->icon.name(), QStringLiteral("courrier-test"));
    EXPECT_EQ(pictures->small.toImage().pixelColor(8, 8), QColor(Qt::red));

    fake.programIcons.pictures.insert(listed, *pictures);
    start({ { "02", QStringLiteral("Autre") }, { "03", listed } });
    EXPECT_EQ(trayIcon().name(), QStringLiteral("courrier-test"));
    QList<int> sent;
    for (const IconPixmap &pixmap : iconPixmaps(trayIcon()))
        sent << pixmap.width;
    // The theme has 16 and 48 pixels: larger sizes would be scaled up, so they are not sent.
    EXPECT_TRUE(sent.contains(16) && sent.contains(48)) << sent.size();
    EXPECT_LE(*std::max_element(sent.cbegin(), sent.cend()), 48);
    EXPECT_EQ(sizeOf(trayIcon(), 48).pixelColor(24, 24), QColor(Qt::darkRed));
}

TEST_F(ProgramPicturesFromDesktop, UnlistedProgramKeepsTheProgramsOwnPicture)
{
    // The real lookup finds nothing; the recorder then answers as it did.
    ASSERT_FALSE(DesktopProgramIcons().picturesOf(unlisted).has_value());
    TForm1 &main = start({ { "02", QStringLiteral("Autre") }, { "03", unlisted } });
    EXPECT_EQ(fake.programIcons.asked, QStringList { unlisted });
    EXPECT_EQ(difference(sizeOf(trayIcon(), 16), main.pictures().Icon.toImage()), 0);
    EXPECT_LE(difference(sizeOf(trayIcon(), 32), artwork(QStringLiteral("tarvemo"), 32)), 1);
}

} // namespace
