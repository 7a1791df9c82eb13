/*
 * Tests the main window's start-up and tray behaviour against a faked desktop. The Startup fixture
 * writes settings through a SettingsStore built on the fake's file, vault, autostart and prompts.
 * start() then builds TForm1 from them, so values must be stored before start(). Tests read what
 * the fake recorded: tray updates, balloons, prompts, icon removals and opened pages. TrayIcon's
 * tip and picture helpers are also checked directly, without a window.
 */
#include "support/Recorders.h"

#include "app/TForm1.h"
#include "notify/TrayIcon.h"
#include "settings/SettingsStore.h"
#include "settings/TForm2.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compared exactly, including its carriage-return and newline pairs.
const QString installationMessage = QStringLiteral(
    "Ooops ! L'installation de Tarvemo semble incomplète !\r\nMerci de réinstaller le logiciel. "
    "Si le problème perdure\r\nmerci de contacter https://tarvemo.molvane.fr");
const QString readyText = QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi...");

// A main window on faked desktop services, started from whatever the store holds.
class Startup : public ::testing::Test
{
protected:
    // Values are written in order, so a later value for the same name replaces an earlier one.
    void store(const QList<std::pair<const char *, QString>> &values)
    {
        for (const auto &[name, text] : values)
            settings.WriteSetting(QLatin1String(name), text);
    }

    // A complete set-up with no account watched, then the given values.
    void configured(const QList<std::pair<const char *, QString>> &values)
    {
        // These are written first so that a test's own values can override them.
        store({ { "02", QStringLiteral("ThunderBird") }, { "05", QStringLiteral("5") } });
        store(values);
    }

    // Each call replaces and destroys the previous form, which lets a loop start one window per
    // case.
    TForm1 &start()
    {
        form = std::make_unique<TForm1>(desktop, settings);
        form->trayIcon().setTrayWait(50);
        return *form;
    }

    // The most recent tray state; tests call it only after start() has shown the icon.
    TrayRecorder::State lastTray() const { return fake.tray.updates.last(); }

    // A first run is one whose settings file held no mail client: saving the settings with an
    // account watched then starts the checks and says the program is ready.
    bool saveCompletesAFirstRun(TForm1 &main)
    {
        // Fills the settings window with one account, using the values typed into Edit1 to Edit4,
        // and ticks CheckBox1 before saving with Button1.
        main.createSettingsWindow();
        TForm2 &window = main.Form2();
        window.ensureControls();
        window.RadioButton2->setChecked(true);
        window.Edit1->setText(QStringLiteral("Maison"));
        window.Edit2->setText(QStringLiteral("jdupont"));
        window.Edit3->setText(QStringLiteral("s3cret"));
        window.Edit4->setText(QStringLiteral("pop.example.org"));
        window.CheckBox1->setChecked(true);
        // Earlier balloons are cleared so that only one shown by this save can count.
        fake.tray.balloonsShown.clear();
        window.Button1->click();
        EXPECT_TRUE(main.configuration().hasWatchedAccount());
        // Only the ready balloon tells a first run apart; the watched-account check holds either
        // way.
        return std::any_of(fake.tray.balloonsShown.cbegin(), fake.tray.balloonsShown.cend(),
            [](const TrayRecorder::Balloon &balloon) { return balloon.text == readyText; });
    }

    FakeDesktop fake;
    Desktop desktop = fake.desktop();
    SettingsStore settings { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
    std::unique_ptr<TForm1> form;
};

// Rendering at 16 pixels in ARGB32 lets icons and pixmaps be compared pixel by pixel, whatever
// their source format.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool sameIcon(const QIcon &icon, const QPixmap &picture)
{
    return imageOf(icon) == picture.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(Startup, MissingSettingsFileSaysSoAndEndsWithoutACheck)
{
    // Without a settings file, start-up reports the incomplete installation once and closes, with
    // neither timer running.
    fake.removeSettingsFile();
    TForm1 &main = start();
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Error), QStringList { installationMessage });
    EXPECT_TRUE(main.installationIncomplete());
    EXPECT_TRUE(main.closing());
    EXPECT_FALSE(main.schedule().Timer2().isActive());
    EXPECT_FALSE(main.schedule().Timer1().isActive());
}

TEST_F(Startup, FirstUseShowsTheProgramsOwnPictureAndPlainTip)
{
    TForm1 &main = start();
    EXPECT_FALSE(main.installationIncomplete());
    // On a first run only Timer2 runs, every 5000 ms; Timer1 is set to 10000 ms but not started.
    EXPECT_TRUE(main.schedule().Timer2().isActive());
    EXPECT_EQ(main.schedule().Timer2().interval(), 5000);
    EXPECT_FALSE(main.schedule().Timer1().isActive());
    EXPECT_EQ(main.schedule().Timer1().interval(), 10000);
    EXPECT_TRUE(fake.tray.shown);
    EXPECT_EQ(lastTray().tip, QStringLiteral("Tarvemo"));
    EXPECT_TRUE(sameIcon(lastTray().icon, main.pictures().Icon));
    EXPECT_TRUE(saveCompletesAFirstRun(main));
}

TEST_F(Startup, StoredClientChoosesTrayPictureAndTip)
{
    // The program path holds a space and a non-ASCII letter.
    const QString program = fake.makeFile(QStringLiteral("bin/my mail é"));
    const QPixmap small = colourPicture(Qt::magenta, 16);
    // The icon source gives a 32-pixel and a 16-pixel picture; each case with an existing program
    // expects the 16-pixel one.
    fake.programIcons.pictures.insert(program, { colourPicture(Qt::cyan, 32), small });
    struct Case
    {
        QString kind;
        QString path;
        QString name;
        QString tip;
        bool missing;
    };
    const QList<Case> cases {
        { QStringLiteral("Outlook"), {}, {}, QStringLiteral("Tarvemo pour\nOutlook Express"),
            false },
        { QStringLiteral("ThunderBird"), {}, {}, QStringLiteral("Tarvemo pour\nThunderBird"),
            false },
        { QStringLiteral("Autre"), program, QStringLiteral("Courrier"),
            QStringLiteral("Tarvemo pour\nCourrier"), false },
        { QStringLiteral("Autre"), program, {}, QStringLiteral("Tarvemo..."), false },
        { QStringLiteral("Autre"), fake.path(QStringLiteral("gone")), QStringLiteral("Courrier"),
            QStringLiteral("Tarvemo"), true },
    };
    for (const Case &c : cases) {
        // Each case writes all three values, so an empty path or name also clears the one left by
        // the previous case.
        configured({ { "02", c.kind }, { "03", c.path }, { "04", c.name } });
        TForm1 &main = start();
        // The tip tells of a missing program file.
        EXPECT_EQ(fake.tray.updates.first().tip, c.tip);
        // Outlook and ThunderBird use the window's own pictures, and a missing program falls back
        // to the program's icon. An existing program uses its 16-pixel picture.
        const QPixmap expected = c.kind == u"Outlook" ? main.pictures().Image2
            : c.kind == u"ThunderBird"                ? main.pictures().Image3
            : c.missing                               ? main.pictures().Icon
                                                      : small;
        EXPECT_TRUE(sameIcon(fake.tray.updates.first().icon, expected)) << qPrintable(c.tip);
        // With a mail client already stored, saving is not a first run, so no ready balloon
        // appears.
        EXPECT_FALSE(saveCompletesAFirstRun(main)) << qPrintable(c.tip);
        // Cleared so that first() in the next case is that case's own start-up.
        fake.tray.updates.clear();
    }
}

TEST(TrayTips, AddTipFromTheStore)
{
    struct Case
    {
        const char *kind;
        const char *name;
        bool missing;
        const char *tip;
    };
    // Kinds match exactly: an empty kind gives the name alone, and lower-case "autre" gives the
    // plain title. A missing program gives the plain title whatever the kind.
    const Case cases[] {
        { "Outlook", "x", false, "Tarvemo pour\nOutlook Express" },
        { "ThunderBird", "", false, "Tarvemo pour\nThunderBird" },
        { "Autre", "Courrier", false, "Tarvemo pour\nCourrier" },
        { "Autre", "", false, "Tarvemo..." },
        { "", "Courrier", false, "Courrier" },
        { "autre", "", false, "Tarvemo" },
        { "Outlook", "", true, "Tarvemo" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrayIcon::addTip(QString::fromUtf8(c.kind), QString::fromUtf8(c.name), c.missing),
            QString::fromUtf8(c.tip));
    // A 200-character name yields a 127-character tip, so tips are cut to that length.
    EXPECT_EQ(TrayIcon::addTip(QStringLiteral("Autre"), QString(200, u'x'), false).size(), 127);
}

TEST(TrayTips, UpdateTipFromTheLiveSettings)
{
    struct Case
    {
        int client;
        const char *name;
        bool deactivated;
        const char *tip;
    };
    // modTip takes the client as a number and breaks lines with carriage returns, unlike addTip's
    // newlines. When deactivated, "(désactivé)" is added on its own line, and client 0 ignores the
    // name.
    const Case cases[] {
        { 0, "Courrier", false, "Tarvemo" },
        { 1, "", false, "Tarvemo pour\rOutlook Express" },
        { 2, "", true, "Tarvemo pour\rThunderBird\r(désactivé)" },
        { 3, "Courrier", false, "Tarvemo pour\rCourrier" },
        { 3, "", true, "Tarvemo...\r(désactivé)" },
        { 0, "", true, "Tarvemo\r(désactivé)" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrayIcon::modTip(c.client, QString::fromUtf8(c.name), c.deactivated),
            QString::fromUtf8(c.tip));
}

TEST(TrayPicture, MakeTrayIconClearsTheBottomLeftColour)
{
    // The 17 by 17 source is one fill colour with a red corner and a green 3 by 3 block. The 16 by
    // 16 result keeps red at (0, 0) and green at (8, 8). The fill colour, which is the bottom-left
    // one, becomes 0 everywhere, as at (15, 15) and (3, 12).
    QImage picture(17, 17, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    picture.setPixelColor(0, 0, Qt::red);
    for (int y = 7; y <= 9; ++y)
        for (int x = 7; x <= 9; ++x)
            picture.setPixelColor(x, y, Qt::green);
    const QImage icon = TrayIcon::MakeTrayIcon(picture);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(icon.pixel(15, 15), 0u);
    EXPECT_EQ(icon.pixel(3, 12), 0u);
    EXPECT_EQ(icon.pixel(8, 8), qRgb(0, 255, 0));
    // No other value may appear anywhere in the result.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            EXPECT_TRUE(pixel == 0 || pixel == qRgb(255, 0, 0) || pixel == qRgb(0, 255, 0))
                << x << "," << y;
        }
    }
}

TEST_F(Startup, DeactivatingAndActivatingRestoresExactlyTheSavedPictureAndTip)
{
    configured({ { "02", QStringLiteral("Outlook") } });
    TForm1 &main = start();
    main.createSettingsWindow();
    ASSERT_EQ(main.configuration().mailClient, Configuration::MailClient::OutlookExpress);
    // The screen colour is an input of the deactivated picture, as the composeDeactivated call
    // below shows.
    fake.screenColour.colour = QColor(40, 90, 160);
    // The settings window deactivated the program: no account is watched.
    ASSERT_TRUE(main.Desactiver1().isChecked());
    // The settings window left the program deactivated, so the active state is set up by hand. The
    // flag is cleared, Image1 is set to the Outlook picture Image2, and the tray is refreshed.
    main.schedule().clearDeactivated();
    main.pictures().Image1 = main.pictures().Image2;
    main.ModTray();
    const TrayRecorder::State active = lastTray();
    EXPECT_EQ(active.tip, QStringLiteral("Tarvemo pour\rOutlook Express"));

    // Inactif toggles; this first call deactivates, stopping both timers and drawing Image2 with
    // Image7 over the screen colour.
    main.Inactif();
    EXPECT_TRUE(main.Desactiver1().isChecked());
    EXPECT_FALSE(main.schedule().Timer1().isActive());
    EXPECT_FALSE(main.schedule().Timer2().isActive());
    EXPECT_EQ(lastTray().tip, QStringLiteral("Tarvemo pour\rOutlook Express\r(désactivé)"));
    const QImage deactivated = imageOf(lastTray().icon);
    const QImage expected = TrayIcon::composeDeactivated(
        main.pictures().Image2, main.pictures().Image7, QColor(40, 90, 160));
    EXPECT_EQ(deactivated, expected);
    EXPECT_NE(deactivated, imageOf(active.icon));

    // The second call reactivates, restarting Timer1 and restoring the saved tip and Image2
    // exactly.
    main.Inactif();
    EXPECT_FALSE(main.Desactiver1().isChecked());
    EXPECT_TRUE(main.schedule().Timer1().isActive());
    EXPECT_EQ(lastTray().tip, active.tip);
    EXPECT_TRUE(sameIcon(lastTray().icon, main.pictures().Image2));
}

TEST_F(Startup, TrayFailuresAreReportedOnce)
{
    configured({});
    fake.tray.trayAvailable = false;
    TForm1 &main = start();
    // The warning is not immediate; it comes only after the wait for the tray.
    EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "a tray starting after us gets a few seconds";
    QTest::qWait(400);
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning),
        QStringList { QStringLiteral("Ooops ! Impossible d'afficher l'icône de Tarvemo dans\rla "
                                     "zone de notification ! Merci de redémarrer le logiciel !") });
    fake.prompts.shown.clear();
    // A failing change of the icon has its own warning.
    main.ModTray();
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning),
        QStringList { QStringLiteral("Ooops ! Impossible de modifier l'icône de Tarvemo dans\rla "
                                     "zone de notification ! Merci de redémarrer le logiciel !") });
    fake.prompts.shown.clear();
    main.sessionEnding();
    main.FormDestroy();
    // Removal is tried once, with a single warning, although both sessionEnding() and
    // FormDestroy() ran.
    EXPECT_EQ(fake.tray.removals, 1);
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning).size(), 1);
    EXPECT_TRUE(fake.prompts.texts(Prompts::Kind::Warning)
                    .value(0)
                    .startsWith(QStringLiteral("Ooops ! Impossible de retirer l'icône de Tarvemo "
                                               "dans la zone de notification.\r")));
}

TEST_F(Startup, ATrayThatAppearsInTimeIsNoFailure)
{
    configured({});
    fake.tray.trayAvailable = false;
    start();
    // A tray that appears before the wait ends leaves no warning at all.
    fake.tray.trayAvailable = true;
    QTest::qWait(400);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(Startup, SessionEndStopsTimersRemovesTheIconAndCloses)
{
    configured({});
    TForm1 &main = start();
    main.createSettingsWindow();
    main.schedule().Timer1().start();
    main.Timer3().start();
    // Ending the session stops all three timers, hides the icon and marks the window as closing;
    // FormDestroy() then removes the icon once, silently.
    main.sessionEnding();
    EXPECT_FALSE(main.schedule().Timer1().isActive());
    EXPECT_FALSE(main.schedule().Timer2().isActive());
    EXPECT_FALSE(main.Timer3().isActive());
    EXPECT_FALSE(fake.tray.shown);
    EXPECT_TRUE(main.closing());
    main.FormDestroy();
    EXPECT_EQ(fake.tray.removals, 1);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(Startup, CancelledLogoutLeavesTheProgramRunningWithoutIconOrTimers)
{
    configured({});
    TForm1 &main = start();
    main.createSettingsWindow();
    main.schedule().Timer1().start();
    // A requested end only stops the timers and hides the icon; the window stays open until
    // sessionEnding() follows.
    main.sessionEndRequested();
    EXPECT_FALSE(main.schedule().Timer1().isActive());
    EXPECT_FALSE(main.schedule().Timer2().isActive());
    EXPECT_FALSE(fake.tray.shown);
    EXPECT_FALSE(main.closing());
    main.sessionEnding();
    EXPECT_TRUE(main.closing());
    main.FormDestroy();
    EXPECT_EQ(fake.tray.removals, 1);
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(Startup, MenuHasItsFiveItemsAndAboutOpensThePage)
{
    configured({});
    // The current folder is the fake's, where Web.htm is created before the window starts.
    QDir::setCurrent(fake.path(QString()));
    const QString page = fake.makeFile(QStringLiteral("Web.htm"));
    TForm1 &main = start();
    QStringList captions;
    for (const QAction *action : main.PopupMenu1().actions())
        captions << action->text();
    EXPECT_EQ(captions,
        (QStringList { QStringLiteral("A propos"), QStringLiteral("Vérifier..."),
            QStringLiteral("Réglages"), QStringLiteral("Désactiver"), QStringLiteral("Quitter") }));
    EXPECT_EQ(fake.tray.menu, &main.PopupMenu1());
    main.Apropos1Click();
    EXPECT_EQ(fake.shell.opened, QStringList { page });
    // The last item, Quitter, closes the program.
    main.PopupMenu1().actions().last()->trigger();
    EXPECT_TRUE(main.closing());
}

// Where no program shows web pages, a message names the page that could not be opened.
TEST_F(Startup, AboutPageThatCannotBeOpenedIsToldWithItsFile)
{
    configured({});
    QDir::setCurrent(fake.path(QString()));
    const QString page = fake.makeFile(QStringLiteral("Web.htm"));
    TForm1 &main = start();
    // The shell now fails to open the page, which must yield one warning ending with the page's
    // path.
    fake.shell.openResult = false;
    main.Apropos1Click();
    EXPECT_EQ(fake.shell.opened, QStringList { page });
    ASSERT_EQ(fake.prompts.shown.size(), 1);
    EXPECT_EQ(fake.prompts.shown.first().kind, Prompts::Kind::Warning);
    EXPECT_EQ(fake.prompts.shown.first().text,
        QStringLiteral("Impossible d'afficher la page \"A propos\" :\r") + page);
}
