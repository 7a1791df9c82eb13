// Loading the window from the store, first setup, saving, cancelling and closing.
#include "SettingsWindowFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

using Kind = Prompts::Kind;

// Expected as the only information prompt whenever loading starts first setup; it is compared
// whole, so its \r line breaks must match exactly.
const QString welcome = QStringLiteral(
    "Bienvenue ! Vous utilisez Tarvemo pour la première fois.\rMerci de configurer avec attention "
    "la fenêtre qui va suivre.\rLaissez votre souris sur un élément pour obtenir de l'aide.\r\rNB "
    ": "
    "pensez à configurer votre Pare-feu (Firewall) pour\rpermettre au logiciel de vérifier "
    "l'arrivée "
    "des messages.");
// The warning a Save gets when none of the three client radio buttons is checked.
const QString noClient = QStringLiteral(
    "Ooops ! Vous n'avez pas choisi de logiciel de messagerie !\rMerci d'en sélectionner un dans "
    "l'onglet \"Réglages\".");
// The warning for the "Autre" client when the stored program path is empty, names a deleted file
// or names a folder, as the failed-check cases show.
const QString missingProgram = QStringLiteral(
    "Ooops ! Vous avez sélectionné \"Autre\" logiciel de messagerie\rmais aucun logiciel n'a été "
    "choisi (ou l'ancien n'existe plus) !\rMerci d'en sélectionner un nouveau (clic sur dossier "
    "jaune)");
// The warning when the sound option is ticked but the sound path is empty or names no file.
const QString missingSound = QStringLiteral("Ooops ! Vous avez Coché \"Oui\" pour jouer un son "
                                            "quand\run email est disponible... mais aucun "
                                            "son n'a été choisi !");
// The confirmation asked when activation is requested or a first run ends with no watched account;
// answers queued in fake.prompts.answers decide the reply.
const QString cannotActivate = QStringLiteral(
    "La vérification automatique des emails ne peut être activée que si\rvous cochez la case "
    "\"Vérifier l'arrivée des emails...\" pour au moins\run des comptes dans la fenêtre des "
    "réglages ! Voulez-vous\rafficher la fenêtre des réglages pour corriger cela ?");

// Builds the value names a save must write, in order: "02" to "23", zero-padded to two digits. For
// example, 2 gives "02" and 23 gives "23", so the list holds 22 names.
QStringList allValueNames()
{
    QStringList names;
    for (int n = 2; n <= 23; ++n)
        names << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return names;
}

// Adds helpers for ending the window's life, reading tray notices and starting the check timers.
// Most tests rebuild the store with storeComplete and storeValues before calling load().
class LoadSaveTest : public SettingsWindowFixture
{
protected:
    // The window as the user leaves it: shown, then closed by one of the three ways.
    enum class Close { Save, Cancel, CloseBox };

    // Shows form() first, so every close path starts from a visible window as a user's would. Save
    // and Cancel go through real clicks on Button1 and Button2; the close box goes through
    // QWidget::close().
    void closeBy(Close how)
    {
        TForm2 &window = form();
        window.show();
        switch (how) {
        case Close::Save:
            QTest::mouseClick(window.Button1, Qt::LeftButton);
            break;
        case Close::Cancel:
            QTest::mouseClick(window.Button2, Qt::LeftButton);
            break;
        case Close::CloseBox:
            window.close();
            break;
        }
    }

    // True only while the fixture's current form is still this window and it is visible. A
    // completed save or close replaces form(), so comparing addresses tells a refused save from
    // one that went through.
    bool stillOpen(const TForm2 *window) { return &form() == window && window->isVisible(); }

    // The status notices shown so far, by their texts.
    QStringList statusNotices() const
    {
        // Only balloons whose title is the program's name count as status notices; any other
        // balloon is skipped.
        QStringList texts;
        for (const TrayRecorder::Balloon &balloon : fake.tray.balloonsShown) {
            if (balloon.title == u"Tarvemo")
                texts << balloon.text;
        }
        return texts;
    }
    // The user switches automatic checks off from the menu.
    void deactivateFromTheMenu()
    {
        // ASSERT_TRUE inside a void helper ends only this helper on failure; the failure is still
        // recorded for the test.
        main().Desactiver1Click();
        ASSERT_TRUE(deactivated());
    }
    void startCheckTimers()
    {
        // Runs the regular timer and the first check, so a test can see that a save or close stops
        // them.
        schedule().Timer1().start();
        schedule().startFirstCheck();
    }
    // A file chosen with the window's folder button.
    static void choose(QToolButton *button, FakeDesktop &fake, const QString &path)
    {
        // The chooser's answer is queued before the click, because the button's handler asks the
        // fake chooser for a path during the click.
        fake.fileChooser.answers << path;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// Notice texts, matched against balloon texts by statusNotices().
const QString readyNotice = QStringLiteral("Le logiciel est réduit ici\ret prêt à l'emploi...");
const QString deactivatedNotice = QStringLiteral("Le logiciel est réduit ici\rmais désactivé...");

TEST_F(LoadSaveTest, LoadingFillsEveryControlFromTheStore)
{
    // Starts from the complete store, then overrides three values: "03" names a path that does not
    // exist, "04" sets the tray text and "23" turns session start on.
    storeComplete();
    storeValues({ { "03", fake.path("absent") }, { "04", "Courrier" }, { "23", "Démarrage" } });
    TForm2 &w = load();
    EXPECT_TRUE(w.RadioButton2->isChecked());
    EXPECT_TRUE(samePicture(w.Image1->pixmap(), main().pictures().Image6));
    EXPECT_EQ(configuration().otherClientProgram, fake.path("absent"));
    EXPECT_EQ(w.Edit5->text(), QStringLiteral("Courrier"));
    EXPECT_EQ(w.TrackBar1->value(), 7);
    EXPECT_EQ(w.Label5->text(), QStringLiteral("7 min"));
    // The load also sets the main schedule's interval, not only the slider: 7 minutes × 60000 ms
    // gives 420000 ms.
    EXPECT_EQ(schedule().Timer1().interval(), 7 * 60000);
    EXPECT_TRUE(w.CheckBox4->isChecked());
    EXPECT_EQ(configuration().soundFile, fake.path("sons/arrivée.wav"));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("Maison"));
    EXPECT_EQ(w.Edit2->text(), QStringLiteral("jdupont"));
    EXPECT_EQ(w.Edit3->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("pop.exemple.fr"));
    EXPECT_TRUE(configuration().isWatched(1));
    EXPECT_FALSE(configuration().isWatched(2));
    EXPECT_FALSE(configuration().isWatched(3));
    EXPECT_TRUE(configuration().startWithSession);
    EXPECT_FALSE(w.Bdr);
    EXPECT_TRUE(samePicture(w.SpeedButton3->icon().pixmap(16, 16), w.Image6));
    EXPECT_EQ(TForm2::hint(w.SpeedButton3),
        QStringLiteral(
            "Tarvemo sera lancé au\rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)"));
    EXPECT_FALSE(w.inFirstSetup());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    // Account 1 is the only watched account here; one watched account is enough to keep the
    // program active.
    EXPECT_FALSE(deactivated()) << "a watched account leaves the activation alone";
}

TEST_F(LoadSaveTest, EachClientChoiceLoadsItsPicture)
{
    // A real file with icons registered for it in the fake, so the "Autre" case can load its large
    // 32-pixel picture.
    const QString program = fake.makeFile("bin/courrier");
    const ProgramPictures pictures { colourPicture(Qt::magenta, 32),
        colourPicture(Qt::yellow, 16) };
    fake.programIcons.pictures.insert(program, pictures);
    struct Case
    {
        QString choice;
        QString path;
        QRadioButton *TForm2::*radio;
        QPixmap picture;
    };
    const MainPictures stock = main().pictures();
    // A null radio member means no button may be checked. The lowercase "autre" shows the choice
    // comparison is case-sensitive. A folder given as the "Autre" path falls back to stock Image4,
    // just as a missing choice does.
    const QList<Case> cases {
        { "Outlook", "", &TForm2::RadioButton1, stock.Image5 },
        { "ThunderBird", "", &TForm2::RadioButton2, stock.Image6 },
        { "Autre", program, &TForm2::RadioButton3, pictures.large },
        { "Autre", fake.path("bin"), &TForm2::RadioButton3, stock.Image4 },
        { "autre", program, nullptr, stock.Image4 },
        { "", "", nullptr, stock.Image4 },
    };
    for (const Case &c : cases) {
        storeComplete();
        storeValues({ { "02", c.choice }, { "03", c.path } });
        TForm2 &w = load();
        // Walks all three buttons through pointers-to-member; radio == c.radio is true for at most
        // one of them, and for none when the case's radio is null.
        for (QRadioButton *TForm2::*radio :
            { &TForm2::RadioButton1, &TForm2::RadioButton2, &TForm2::RadioButton3 })
            EXPECT_EQ((w.*radio)->isChecked(), radio == c.radio) << c.choice.toStdString();
        EXPECT_TRUE(samePicture(w.Image1->pixmap(), c.picture)) << c.choice.toStdString();
    }
}

TEST_F(LoadSaveTest, IntervalIsBroughtIntoRangeAndTheNextSaveWritesTheCorrectedNumber)
{
    // The slider range is 1 to 15 minutes: "0" and "-4" load as 1, "99" loads as 15, and values
    // already in range are kept.
    const QList<QPair<QString, int>> cases { { "0", 1 }, { "99", 15 }, { "1", 1 }, { "15", 15 },
        { "-4", 1 }, { "12", 12 } };
    for (const auto &[text, minutes] : cases) {
        storeComplete();
        storeValues({ { "05", text } });
        TForm2 &w = load();
        EXPECT_EQ(w.TrackBar1->value(), minutes) << text.toStdString();
        EXPECT_EQ(w.Label5->text(), QStringLiteral("%1 min").arg(minutes));
        EXPECT_EQ(schedule().Timer1().interval(), minutes * 60000);
        EXPECT_FALSE(w.inFirstSetup());
        // The save writes the clamped number, not the stored text. For example, "99" comes back as
        // "15".
        closeBy(Close::Save);
        EXPECT_EQ(stored("05"), QString::number(minutes));
    }
}

TEST_F(LoadSaveTest, AnIntervalThatIsNoNumberStartsFirstSetupAfterTheClientValues)
{
    const QString program = fake.makeFile("bin/mon courrier");
    // Missing, empty, non-numeric, decimal and out-of-int-range texts all count as "no number".
    // Each case gets its own desktop and store, so the first-setup prompts and timers of one case
    // cannot reach the next.
    const QList<std::optional<QString>> badIntervals { std::nullopt, QString(),
        QStringLiteral("abc"), QStringLiteral("5 min"), QStringLiteral("1.5"),
        QStringLiteral("99999999999") };
    for (const std::optional<QString> &interval : badIntervals) {
        FakeDesktop other;
        SettingsStore otherStore(other.settingsFile, other.vault, other.autostart, other.prompts);
        Desktop otherDesktop = other.desktop();
        // Everything after the interval is stored too, and must not be loaded.
        const QList<QPair<QString, QString>> values { { "02", "Autre" }, { "03", program },
            { "04", "Courrier" }, { "06", "Alerte" }, { "07", program }, { "08", "Maison" },
            { "09", "jdupont" }, { "10", "s3cret" }, { "11", "pop.exemple.fr" },
            { "20", "verifcpt1" }, { "23", "Démarrage" } };
        // Values are written straight through the store, before the main window exists, so loading
        // sees them as left by an earlier run.
        for (const auto &[name, text] : values)
            otherStore.WriteSetting(name, text);
        if (interval)
            otherStore.WriteSetting(QStringLiteral("05"), *interval);
        TForm1 otherMain(otherDesktop, otherStore);
        CheckSchedule &otherSchedule = otherMain.schedule();
        otherSchedule.Timer1().start();
        otherSchedule.startFirstCheck();
        // Read after the timer starts, to show that first setup leaves the interval untouched
        // while stopping both timers.
        const int intervalBefore = otherSchedule.Timer1().interval();

        // Creates the settings window from this case's own main window rather than the fixture's,
        // so the fixture's form() is not involved.
        TForm2 &w = withControls(otherMain.createSettingsWindow());
        // Names the case in failure messages; an absent value is shown as "(absent)".
        const std::string label = interval.value_or(QStringLiteral("(absent)")).toStdString();
        EXPECT_TRUE(w.RadioButton3->isChecked()) << label;
        EXPECT_EQ(otherMain.configuration().otherClientProgram, program);
        EXPECT_EQ(w.Edit5->text(), QStringLiteral("Courrier"));
        EXPECT_TRUE(w.inFirstSetup()) << label;
        EXPECT_EQ(
            other.prompts.shown, (QList<PromptRecorder::Shown> { { Kind::Information, welcome } }));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
        EXPECT_FALSE(otherSchedule.Timer1().isActive());
        EXPECT_FALSE(otherSchedule.Timer2().isActive());
        EXPECT_EQ(otherSchedule.Timer1().interval(), intervalBefore);
        // First setup removes the session-start entry once, whatever value "23" held.
        EXPECT_EQ(other.autostart.calls, QStringList { QStringLiteral("remove") });
        // Defaults from the interval onward.
        EXPECT_EQ(w.TrackBar1->value(), 5);
        EXPECT_EQ(w.Label5->text(), QStringLiteral("5 min"));
        EXPECT_FALSE(w.CheckBox4->isChecked());
        EXPECT_TRUE(otherMain.configuration().soundFile.isEmpty());
        EXPECT_TRUE(w.Edit1->text().isEmpty());
        EXPECT_FALSE(w.CheckBox1->isEnabled());
        EXPECT_FALSE(w.CheckBox1->isChecked());
        EXPECT_FALSE(otherMain.configuration().startWithSession);
        EXPECT_EQ(TForm2::hint(w.SpeedButton3),
            QStringLiteral("Tarvemo ne sera pas lancé \rau démarrage de l'ordinateur"));
        // No watched account: the program is deactivated, without a question.
        EXPECT_TRUE(otherSchedule.deactivated());
        EXPECT_TRUE(otherMain.Desactiver1().isChecked());
        // Runs pending deleteLater deletions inside the iteration, while the desktop and store
        // this case built are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LoadSaveTest, FirstSetupIgnoresAFailingAutostartRemoval)
{
    // A failing removal during first setup is ignored: no warning is shown and setup still begins.
    fake.autostart.failRemove = true;
    EXPECT_TRUE(load().inFirstSetup());
    EXPECT_EQ(fake.prompts.texts(Kind::Warning), QStringList());
    EXPECT_EQ(fake.autostart.calls, QStringList { QStringLiteral("remove") });
}

TEST_F(LoadSaveTest, AnAccountTurnedOnWithAFieldMissingLoadsUncheckedAndDisabled)
{
    storeComplete();
    // Account 1 loses its server, account 2 is complete but its flag differs in letter case, and
    // account 3 is complete and on.
    storeValues({ { "11", "" }, // account 1 has no server
        { "12", "Travail" }, { "13", "jean.dupont@exemple.fr" }, { "14", "mdp" },
        { "15", "pop.travail.fr" }, { "21", "CPT2VERIF" }, // wrong case is off
        { "16", "Asso" }, { "17", "asso" }, { "18", "x" }, { "19", "pop.asso.fr" },
        { "22", "3verifcpt" } });
    TForm2 &w = load();
    // An incomplete account is unchecked and disabled. Account 2 is unchecked but stays enabled,
    // because all its fields are present.
    EXPECT_FALSE(w.CheckBox1->isChecked());
    EXPECT_FALSE(w.CheckBox1->isEnabled());
    EXPECT_FALSE(w.CheckBox2->isChecked());
    EXPECT_TRUE(w.CheckBox2->isEnabled());
    EXPECT_TRUE(configuration().isWatched(3));
}

TEST_F(LoadSaveTest, NoWatchedAccountAtLoadDeactivates)
{
    storeComplete();
    // The first load activates the program; deactivating it from the menu, then reloading with
    // account 1 off, checks that the load itself keeps it deactivated without asking.
    load();
    deactivateFromTheMenu();
    storeValues({ { "20", "arzrjyk" } });
    load();
    EXPECT_TRUE(deactivated()) << "unchecked first, then deactivated by the toggle";
    EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "no cannot-activate question";
}

// One refused save: the name used in messages, overrides applied to the complete store before
// loading, a change made on the shown window, and the one warning expected.
struct FailedCheck
{
    const char *name;
    QList<QPair<QString, QString>> stored; // over the complete store, before loading
    std::function<void(TForm2 &)> setUp;
    QString message;
};

TEST_F(LoadSaveTest, EachFailedCheckWarnsShowsTheFirstPageAndWritesNothing)
{
    const QList<FailedCheck> cases {
        { "no client", { { "07", "" } }, // a later check would fail too: only the first is told
            [](TForm2 &w) {
                // An auto-exclusive radio button that is the checked one ignores
                // setChecked(false), so exclusivity is turned off first to leave no client chosen.
                w.RadioButton2->setAutoExclusive(false);
                w.RadioButton2->setChecked(false);
                w.CheckBox4->setChecked(true);
            },
            noClient },
        { "other program empty", {}, [](TForm2 &w) { w.RadioButton3->setChecked(true); },
            missingProgram },
        { "other program deleted", { { "03", fake.makeFile("bin/supprimé") } },
            [this](TForm2 &w) {
                // The file is made while the case list is built and deleted here, so the store
                // still names a program that no longer exists.
                QFile::remove(fake.path("bin/supprimé"));
                w.RadioButton3->setChecked(true);
            },
            missingProgram },
        { "other program is a folder", { { "03", fake.path("bin") } },
            [this](TForm2 &w) {
                // Putting a file inside makes sure "bin" exists as a folder; the stored path then
                // names a folder rather than a program.
                fake.makeFile("bin/x");
                w.RadioButton3->setChecked(true);
            },
            missingProgram },
        { "sound missing", { { "07", "/nulle/part.wav" } }, [](TForm2 &) {}, missingSound },
        { "sound empty", { { "07", "" } }, [](TForm2 &) {}, missingSound },
    };
    for (const FailedCheck &c : cases) {
        storeComplete();
        storeValues(c.stored);
        TForm2 &w = load();
        w.show();
        // Moved away from the first page, so the test can see that the refused save brings
        // TabSheet1 back.
        w.PageControl1->setCurrentWidget(w.TabSheet3);
        c.setUp(w);
        // Drops prompts from loading, so only what the Save click shows is compared.
        fake.prompts.shown.clear();
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        EXPECT_EQ(
            fake.prompts.shown, (QList<PromptRecorder::Shown> { { Kind::Warning, c.message } }))
            << c.name;
        EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1) << c.name;
        EXPECT_TRUE(fake.settingsFile.writes.isEmpty()) << c.name;
        EXPECT_TRUE(fake.autostart.calls.isEmpty());
        EXPECT_TRUE(stillOpen(&w)) << c.name;
        // Hidden by hand, because a refused save leaves the window open and the next case loads a
        // new one.
        w.hide();
    }
}

TEST_F(LoadSaveTest, SaveWritesAllValuesInOrderAndReloads)
{
    storeComplete();
    TForm2 &w = load();
    // Spaces, guillemets, quotes and an apostrophe in the paths check that they are stored
    // verbatim.
    const QString program = fake.makeFile("Mes programmes/courriel «x»");
    const QString sound = fake.makeFile("sons/l'\"alerte\".wav");
    w.show();
    choose(w.SpeedButton2, fake, program);
    w.Edit5->setText(QStringLiteral("Courriel"));
    w.TrackBar1->setValue(3);
    choose(w.SpeedButton1, fake, sound);
    w.Edit6->setText(QStringLiteral("Travail"));
    w.Edit7->setText(QStringLiteral("jean.dupont@exemple.fr"));
    // Account 2 gets no server, so it is saved with an empty "15" and loads back disabled.
    w.Edit8->setText(QStringLiteral("p@ss word é"));
    w.CheckBox2->setChecked(true); // ticked while incomplete: saved with its on text
    w.Edit11->setText(QStringLiteral("Asso"));
    // Tracks the window so the test can tell when it is deleted; it stays alive after the save
    // until releaseClosedWindows().
    QPointer<TForm2> closed = &w;

    QTest::mouseClick(w.Button1, Qt::LeftButton);

    // All 22 values are written, each once, in name order, including unchanged ones.
    EXPECT_EQ(fake.settingsFile.writtenNames(), allValueNames());
    const QList<QPair<QString, QString>> expected {
        { "02", "Autre" },
        { "03", program },
        { "04", "Courriel" },
        { "05", "3" },
        { "06", "Alerte" },
        { "07", sound },
        { "08", "Maison" },
        { "09", "jdupont" },
        { "10", "s3cret" },
        { "11", "pop.exemple.fr" },
        { "12", "Travail" },
        { "13", "jean.dupont@exemple.fr" },
        { "14", "p@ss word é" },
        { "15", "" },
        { "16", "Asso" },
        { "17", "" },
        { "18", "" },
        { "19", "" },
        { "20", "verifcpt1" },
        { "21", "cpt2verif" },
        { "22", "juntrev" },
        { "23", "Rien" },
    };
    for (const auto &[name, text] : expected)
        EXPECT_EQ(stored(name), text) << name.toStdString();
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    EXPECT_TRUE(fake.autostart.calls.isEmpty()) << "the start toggle was not pressed";

    // A fresh hidden window now holds the saved values.
    TForm2 &fresh = form();
    EXPECT_NE(&fresh, closed.data());
    EXPECT_FALSE(fresh.isVisible());
    // The replaced window is still a live object at this point, only hidden.
    EXPECT_FALSE(closed->isVisible());
    EXPECT_EQ(configuration().otherClientProgram, program);
    EXPECT_EQ(fresh.TrackBar1->value(), 3);
    EXPECT_EQ(schedule().Timer1().interval(), 3 * 60000);
    EXPECT_TRUE(fresh.CheckBox2->isChecked() == false && !fresh.CheckBox2->isEnabled())
        << "the incomplete account loads unchecked";
    // A save with a watched account: the next check comes five seconds later, and the tray
    // shows the new client.
    EXPECT_TRUE(schedule().Timer2().isActive());
    EXPECT_FALSE(schedule().Timer1().isActive());
    EXPECT_FALSE(deactivated());
    // Counts every tray update since start-up, so one save adds exactly one update.
    EXPECT_EQ(fake.tray.updates.size(), 2) << "the icon added at start, then one update";
    EXPECT_EQ(fake.tray.updates.last().tip, QStringLiteral("Tarvemo pour\rCourriel"));
    releaseClosedWindows();
    // The replaced window is deleted only here, so the QPointer becomes null.
    EXPECT_TRUE(closed.isNull()) << "the closed window is released";
}

TEST_F(LoadSaveTest, StartTogglePressedWritesOrDeletesTheAutostartEntry)
{
    struct Case
    {
        int presses;
        QStringList calls;
        QString stored;
    };
    // One press from the stored "off" writes the entry with the running executable's path. A
    // second press returns to off, and the save still calls remove and stores "Rien".
    const QList<Case> cases {
        { 1, { QStringLiteral("write ") + QCoreApplication::applicationFilePath() }, "Démarrage" },
        { 2, { QStringLiteral("remove") }, "Rien" },
    };
    for (const Case &c : cases) {
        storeComplete();
        TForm2 &w = load();
        w.show();
        for (int i = 0; i < c.presses; ++i)
            QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
        // Toggle presses are dropped from the record, so only calls made by the save are compared.
        fake.autostart.calls.clear();
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        EXPECT_EQ(fake.autostart.calls, c.calls);
        EXPECT_EQ(stored("23"), c.stored);
        // Every new window starts with Bdr false, whatever was pressed in the one before.
        EXPECT_FALSE(form().Bdr);
    }
}

TEST_F(LoadSaveTest, AutostartFailuresAreReportedAtASave)
{
    storeComplete();
    // The toggle's write is made to fail, so the save must report it through a warning.
    fake.autostart.failWrite = true;
    TForm2 &w = load();
    w.show();
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(fake.prompts.texts(Kind::Warning),
        QStringList { QStringLiteral("Ooops ! Un problème est survenu au cours de l'utilisation de "
                                     "votre\r\nbase de registre ! Merci de contacter le concepteur "
                                     "du logiciel.") });
    // A failed write of the session-start entry does not stop the save from replacing the window.
    EXPECT_NE(&form(), &w) << "the window is replaced all the same";
}

// First setup from an empty store: the user picks a client and maybe an account, then saves.
class FirstSetupTest : public LoadSaveTest
{
protected:
    // Start-up finds no value "02": the first save ends a first run.
    TForm2 &beginFirstSetup()
    {
        TForm2 &w = load();
        EXPECT_TRUE(w.inFirstSetup());
        // Drops the welcome prompt and the first-setup removal, so each test sees only what
        // happens afterwards.
        fake.prompts.shown.clear();
        fake.autostart.calls.clear();
        return w;
    }

    // All four fields of account 1 are filled before its box is ticked, so the account is complete
    // when saved; an account ticked while incomplete loads back unchecked.
    void fillAccount(TForm2 &w)
    {
        w.Edit1->setText(QStringLiteral("Maison"));
        w.Edit2->setText(QStringLiteral("jdupont"));
        w.Edit3->setText(QStringLiteral("s3cret"));
        w.Edit4->setText(QStringLiteral("pop.exemple.fr"));
        w.CheckBox1->setChecked(true);
    }
};

TEST_F(FirstSetupTest, SaveWithoutTouchingTheToggleDeletesTheEntryAndStartsChecking)
{
    TForm2 &w = beginFirstSetup();
    QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
    fillAccount(w);
    QTest::mouseClick(w.Button1, Qt::LeftButton);

    // Ending a first run removes the entry even though the toggle was never pressed.
    EXPECT_EQ(fake.autostart.calls, QStringList { QStringLiteral("remove") });
    EXPECT_EQ(stored("23"), QStringLiteral("Rien"));
    EXPECT_EQ(stored("02"), QStringLiteral("Outlook"));
    EXPECT_FALSE(form().inFirstSetup());
    // A save with a watched account schedules the next check on Timer2 instead of resuming Timer1.
    EXPECT_TRUE(schedule().Timer2().isActive());
    EXPECT_EQ(statusNotices(), QStringList { readyNotice });
    EXPECT_FALSE(deactivated()) << "a watched account activates the program";
    EXPECT_TRUE(configuration().isWatched(1));
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(FirstSetupTest, SaveWithTheToggleOnWritesTheEntry)
{
    TForm2 &w = beginFirstSetup();
    QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(fake.autostart.calls,
        QStringList { QStringLiteral("write ") + QCoreApplication::applicationFilePath() });
    EXPECT_EQ(stored("23"), QStringLiteral("Démarrage"));
}

TEST_F(FirstSetupTest, SaveWithoutAWatchedAccountStopsTheTimersAndAsks)
{
    TForm2 &w = beginFirstSetup();
    QTest::mouseClick(w.RadioButton2, Qt::LeftButton);
    startCheckTimers();
    // Answers "Non" to the cannot-activate confirmation.
    fake.prompts.answers << false;
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_FALSE(schedule().Timer1().isActive());
    EXPECT_FALSE(schedule().Timer2().isActive());
    EXPECT_TRUE(deactivated());
    // Closing and loading find no watched account and deactivate; ending the first run asks,
    // and the answer "Non" after a first setup tells that the program stays deactivated.
    EXPECT_EQ(fake.prompts.shown,
        (QList<PromptRecorder::Shown> { { Kind::Confirmation, cannotActivate } }));
    EXPECT_EQ(statusNotices(), QStringList { deactivatedNotice });
    EXPECT_FALSE(form().isVisible());
}

TEST_F(FirstSetupTest, CancelOrCloseBoxEndsTheProgramAndWritesNothing)
{
    for (const Close how : { Close::Cancel, Close::CloseBox }) {
        // Each close method needs a fresh program, because the first one ends it.
        restart();
        TForm2 &w = beginFirstSetup();
        closeBy(how);
        // Leaving first setup without saving closes the whole program, and no replacement window
        // is made.
        EXPECT_TRUE(main().closing());
        EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
        EXPECT_FALSE(schedule().Timer1().isActive() || schedule().Timer2().isActive());
        EXPECT_EQ(&form(), &w) << "no new window is made";
        EXPECT_TRUE(fake.autostart.calls.isEmpty());
    }
}

TEST_F(LoadSaveTest, SettingsOpenedFromThePromptCompleteAFirstRunAtTheirSave)
{
    // Nothing watched: the program starts deactivated, and activating it from the menu asks
    // whether to open the settings ("Oui").
    storeComplete();
    // Turns account 1 off, so the program loads with nothing watched.
    storeValues({ { "20", "arzrjyk" } });
    load();
    ASSERT_TRUE(deactivated());
    // Activating from the menu asks the confirmation and opens the settings on the accounts page,
    // TabSheet2.
    main().Desactiver1Click();
    ASSERT_EQ(fake.prompts.texts(Kind::Confirmation), QStringList { cannotActivate });
    TForm2 &w = form();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet2);
    w.CheckBox1->setChecked(true);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // This save completes the run begun by the prompt: the ready notice appears and the
    // five-second check is scheduled.
    EXPECT_EQ(statusNotices(), QStringList { readyNotice });
    EXPECT_TRUE(schedule().Timer2().isActive());
    EXPECT_FALSE(deactivated());
}

TEST_F(LoadSaveTest, CancelShowsTheStoredValuesNextTime)
{
    storeComplete();
    TForm2 &w = load();
    w.show();
    // Every change made here, including the toggle press, must be lost at Cancel.
    w.Edit1->setText(QStringLiteral("Tapé"));
    w.CheckBox4->setChecked(false);
    w.TrackBar1->setValue(14);
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    QTest::mouseClick(w.Button2, Qt::LeftButton);

    TForm2 &fresh = form();
    EXPECT_NE(&fresh, &w);
    EXPECT_EQ(fresh.Edit1->text(), QStringLiteral("Maison"));
    EXPECT_TRUE(fresh.CheckBox4->isChecked());
    EXPECT_EQ(fresh.TrackBar1->value(), 7);
    // The stored session-start choice is off, and the press before Cancel does not change it.
    EXPECT_FALSE(configuration().startWithSession);
    EXPECT_FALSE(fresh.Bdr);
    EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
    EXPECT_TRUE(fake.autostart.calls.isEmpty());
    // After a cancel the regular interval resumes.
    EXPECT_TRUE(schedule().Timer1().isActive());
    EXPECT_FALSE(schedule().Timer2().isActive());
}

TEST_F(LoadSaveTest, CloseBoxStartsTheFiveSecondCheck)
{
    storeComplete();
    TForm2 &w = load();
    // The window is never shown here; closeBy shows it before closing.
    w.Edit1->setText(QStringLiteral("Tapé"));
    closeBy(Close::CloseBox);
    EXPECT_NE(&form(), &w);
    EXPECT_EQ(form().Edit1->text(), QStringLiteral("Maison"));
    // Closing by the close box behaves like a save for the schedule, giving a check after five
    // seconds, but writes nothing.
    EXPECT_TRUE(schedule().Timer2().isActive());
    EXPECT_FALSE(schedule().Timer1().isActive());
    EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
}

TEST_F(LoadSaveTest, TrayPictureFollowsTheClosingWindowsChoice)
{
    const QString program = fake.makeFile("bin/courrier");
    fake.programIcons.pictures.insert(
        program, { colourPicture(Qt::magenta, 32), colourPicture(Qt::yellow, 16) });
    struct Case
    {
        QRadioButton *TForm2::*radio;
        QString program;
        QPixmap tray;
    };
    const MainPictures stock = main().pictures();
    // The first two clients use stock tray pictures. An existing "Autre" program uses its small
    // 16-pixel icon, and a missing one uses stock Icon.
    const QList<Case> cases { { &TForm2::RadioButton1, "", stock.Image2 },
        { &TForm2::RadioButton2, "", stock.Image3 },
        { &TForm2::RadioButton3, program, colourPicture(Qt::yellow, 16) },
        { &TForm2::RadioButton3, fake.path("absent"), stock.Icon } };
    for (const Case &c : cases) {
        storeComplete();
        storeValues({ { "03", c.program } });
        TForm2 &w = load();
        // Painted black first, so a match afterwards proves the close set the picture.
        main().pictures().Image1 = colourPicture(Qt::black, 16);
        (w.*c.radio)->setChecked(true); // chosen without the mouse: only the close sets the tray
        closeBy(Close::Cancel);
        EXPECT_TRUE(samePicture(main().pictures().Image1, c.tray));
        // The store still holds the second client, so the choice made in the closed window is not
        // kept.
        EXPECT_TRUE(form().RadioButton2->isChecked()) << "the new window follows the store";
    }
}

TEST_F(LoadSaveTest, ClosingWithoutAWatchedAccountLeavesTheProgramDeactivated)
{
    for (const Close how : { Close::Save, Close::Cancel, Close::CloseBox }) {
        storeComplete();
        TForm2 &w = load();
        fake.prompts.shown.clear();
        w.CheckBox1->setChecked(false);
        // Cancel reloads from the store, so the store's account must be off as well for the case
        // to hold.
        if (how == Close::Cancel)
            storeValues({ { "20", "arzrjyk" } }); // the stored settings have none either
        closeBy(how);
        EXPECT_TRUE(deactivated());
        EXPECT_FALSE(schedule().Timer1().isActive());
        EXPECT_FALSE(schedule().Timer2().isActive());
        EXPECT_TRUE(fake.prompts.shown.isEmpty()) << "deactivated without a question";
        // The close box keeps the stored watched account, yet checking stays off.
        EXPECT_EQ(configuration().hasWatchedAccount(), how == Close::CloseBox);
    }
}

TEST_F(LoadSaveTest, SaveWhileDeactivatedStaysDeactivatedWithTheNewClientsPicture)
{
    storeComplete();
    TForm2 &w = load();
    // Deactivated before the save, to check that a save keeps the program deactivated.
    deactivateFromTheMenu();
    w.show();
    QTest::mouseClick(w.RadioButton1, Qt::LeftButton);
    QTest::mouseClick(w.Button1, Qt::LeftButton);

    EXPECT_TRUE(deactivated());
    // The no-entry sign is drawn over the picture of the client just saved.
    const MainPictures &pictures = main().pictures();
    // Image9 holds the new client's picture, Image2, with the no-entry sign drawn over it; the
    // tray picture Image1 differs from the plain client picture.
    EXPECT_TRUE(samePicture(pictures.Image9, pictures.Image2));
    EXPECT_FALSE(samePicture(pictures.Image1, pictures.Image2));
    EXPECT_TRUE(fake.tray.updates.last().tip.endsWith(QStringLiteral("\r(désactivé)")));
    EXPECT_FALSE(schedule().Timer1().isActive());
    EXPECT_FALSE(schedule().Timer2().isActive());
    EXPECT_TRUE(form().RadioButton1->isChecked());
}

TEST_F(LoadSaveTest, SaveToAMissingStoreWarnsForEachValueAndReloadsWhatIsLeft)
{
    storeComplete();
    TForm2 &w = load();
    // The store's file is removed after loading, so every write in the save fails.
    fake.removeSettingsFile();
    w.show();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    const QString writeError = QStringLiteral(
        "Ooops ! Erreur d'enregistrement au cours de l'utilisation de votre\r\nbase de registre ! "
        "Merci de contacter le concepteur du logiciel.");
    // One warning per value: 22 failed writes, one for each name from "02" to "23".
    EXPECT_EQ(fake.prompts.texts(Kind::Warning), QStringList(22, writeError));
    // The replacement finds no interval and starts first setup.
    EXPECT_EQ(fake.prompts.texts(Kind::Information), QStringList { welcome });
    EXPECT_NE(&form(), &w);
    EXPECT_TRUE(form().inFirstSetup());
    EXPECT_TRUE(form().isVisible());
}

TEST_F(LoadSaveTest, WindowsReplacedOneAfterAnotherAreAllReleased)
{
    storeComplete();
    QList<QPointer<TForm2>> closed;
    // Four windows closed in turn, each replaced by a new one; none may linger after the release.
    for (const Close how : { Close::Save, Close::Cancel, Close::CloseBox, Close::Save }) {
        closed << &load();
        closeBy(how);
    }
    releaseClosedWindows();
    for (const QPointer<TForm2> &window : closed)
        EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(closed.contains(&form()));
    EXPECT_EQ(form().Edit1->text(), QStringLiteral("Maison"));
}

} // namespace

// A key that cannot be written keeps every typed value in the open window and writes nothing,
// so that no password is replaced by one that can never be read back.
TEST_F(LoadSaveTest, PasswordWhoseKeyCannotBeWrittenIsNotSaved)
{
    storeComplete();
    // Removes the key file and puts a folder at its path, so the key file can no longer be
    // created.
    const QString key = fake.path(QStringLiteral("data/Molvane/Tarvemo/password.key"));
    QFile::remove(key);
    ASSERT_TRUE(QDir().mkpath(key + QStringLiteral("/in-the-way")));
    TForm2 &w = load();
    // The value "10" is read before saving, so the test can show it stays unchanged afterwards.
    const QString stored = fake.settingsFile.read(QStringLiteral("10")).text;
    w.show();
    w.Edit3->setText(QStringLiteral("nouveau secret"));
    fake.prompts.shown.clear();
    QTest::mouseClick(w.Button1, Qt::LeftButton);

    const QStringList warnings = fake.prompts.texts(Kind::Warning);
    // A key that cannot be written gives exactly one warning, naming the key's path.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(
        warnings.first().startsWith(QStringLiteral("Impossible d'enregistrer les mots de passe")));
    EXPECT_TRUE(warnings.first().contains(key));
    EXPECT_TRUE(stillOpen(&w));
    EXPECT_EQ(w.Edit3->text(), QStringLiteral("nouveau secret"));
    EXPECT_EQ(fake.settingsFile.read(QStringLiteral("10")).text, stored);
}
