// The window's controls are built the first time the window is needed; until then, and after
// every close, the configuration holds the loaded values.
#include "SettingsWindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Gathers an account's four fields in the order title, login, password, server, so a whole account
// compares against one list in a single EXPECT.
QStringList fieldsOf(const Configuration::Account &account)
{
    return { account.title, account.login, account.password, account.server };
}

// Account 1 as storeComplete leaves it, in fieldsOf's order.
const QStringList storedAccount1 { QStringLiteral("Maison"), QStringLiteral("jdupont"),
    QStringLiteral("s3cret"), QStringLiteral("pop.exemple.fr") };

class FirstNeedTest : public SettingsWindowFixture
{
protected:
    // A configured start: account 1 watched, account 2 ticked but without its server.
    TForm2 &loadConfigured(const Values &more = {})
    {
        // The fixed values come first and the caller's extra values after them. The window is
        // created only once everything is in the store.
        storeComplete();
        storeValues({ { "04", "Courrier" }, { "12", "Travail" }, { "13", "jean.dupont" },
            { "14", "mdp" }, { "21", "cpt2verif" } });
        storeValues(more);
        return main().createSettingsWindow();
    }

    // Either sign counts: the window's own flag, or any child widget. A window that made widgets
    // without setting the flag still fails the checks for no controls.
    static bool hasControls(const TForm2 &window)
    {
        return window.controlsBuilt() || !window.findChildren<QWidget *>().isEmpty();
    }

    // A watched account must be both ticked and complete. Account 2 has every field but the
    // server, so it is not watched. Account 3 has all four fields empty.
    void expectStoredAnswers()
    {
        const Configuration &loaded = configuration();
        EXPECT_EQ(loaded.mailClient, Configuration::MailClient::ThunderBird);
        EXPECT_EQ(loaded.otherClientName, QStringLiteral("Courrier"));
        EXPECT_TRUE(loaded.soundOn);
        EXPECT_EQ(loaded.soundFile, fake.path("sons/arrivée.wav"));
        EXPECT_EQ(fieldsOf(loaded.account(1)), storedAccount1);
        EXPECT_EQ(
            fieldsOf(loaded.account(2)), (QStringList { "Travail", "jean.dupont", "mdp", "" }));
        EXPECT_EQ(fieldsOf(loaded.account(3)), QStringList(4, QString()));
        EXPECT_TRUE(loaded.isWatched(1));
        EXPECT_FALSE(loaded.isWatched(2)) << "ticked in the store, but incomplete";
        EXPECT_FALSE(loaded.isWatched(3));
        EXPECT_TRUE(loaded.hasWatchedAccount());
    }
};

TEST_F(FirstNeedTest, AConfiguredStartBuildsNoControlAndAnswersWithTheStoredValues)
{
    const TForm2 &w = loadConfigured();
    EXPECT_FALSE(hasControls(w));
    expectStoredAnswers();
    // The timer already has the seven-minute interval while no control exists, so the interval
    // comes from the stored values alone.
    EXPECT_EQ(schedule().Timer1().interval(), 7 * 60000) << "the interval is applied at load";
    EXPECT_FALSE(deactivated());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    // The second check shows that every read of the configuration above left the window without
    // controls.
    EXPECT_FALSE(hasControls(w)) << "reading the configuration builds nothing";
}

TEST_F(FirstNeedTest, NoWatchedAccountIsToldWithoutControlsToo)
{
    storeComplete();
    storeValues({ { "11", "" } }); // ticked, but no server
    const TForm2 &w = main().createSettingsWindow();
    EXPECT_FALSE(hasControls(w));
    EXPECT_FALSE(configuration().isWatched(1));
    EXPECT_FALSE(configuration().hasWatchedAccount());
    // With no watched account the program starts deactivated, and it does so without asking the
    // user anything.
    EXPECT_TRUE(deactivated());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(FirstNeedTest, ShowingTheWindowShowsExactlyTheLoadedValuesThenFollowsTheTyping)
{
    TForm2 &w = loadConfigured({ { "23", "Démarrage" } });
    // Gives account 1 a last check at 09:05 with a message; CheckBox1's tooltip below must show
    // both. Account 2 gets no such record, so its tooltip stays empty.
    main().accountStatus().setLastCheck(
        1, { true, true, QStringLiteral("connexion refusée"), {}, 0, QTime(9, 5) });
    // Showing the window is what builds the controls, and they are filled from the configuration
    // loaded earlier.
    w.show();
    ASSERT_TRUE(w.controlsBuilt());
    EXPECT_TRUE(w.RadioButton2->isChecked());
    EXPECT_TRUE(samePicture(w.Image1->pixmap(), main().pictures().Image6));
    EXPECT_EQ(w.Edit5->text(), QStringLiteral("Courrier"));
    EXPECT_EQ(w.TrackBar1->value(), 7);
    EXPECT_EQ(w.Label5->text(), QStringLiteral("7 min"));
    EXPECT_TRUE(w.CheckBox4->isChecked());
    EXPECT_EQ((QStringList { w.Edit1->text(), w.Edit2->text(), w.Edit3->text(), w.Edit4->text() }),
        storedAccount1);
    EXPECT_TRUE(w.CheckBox1->isChecked() && w.CheckBox1->isEnabled());
    // Account 2 is ticked in the store but has no server, so its box shows neither ticked nor
    // enabled.
    EXPECT_FALSE(w.CheckBox2->isChecked() || w.CheckBox2->isEnabled());
    EXPECT_EQ(w.CheckBox1->toolTip(),
        QStringLiteral("Dernière vérification (09:05) : connexion refusée"));
    EXPECT_TRUE(w.CheckBox2->toolTip().isEmpty()) << "account 2 was never checked";
    EXPECT_FALSE(w.SpeedButton4->isEnabled()) << "the stored password stays protected";
    EXPECT_EQ(TForm2::hint(w.SpeedButton4), QStringLiteral("Mot de passe protégé"));
    EXPECT_TRUE(w.SpeedButton6->isEnabled());
    EXPECT_TRUE(samePicture(w.SpeedButton3->icon().pixmap(16, 16), w.Image6));
    EXPECT_EQ(TForm2::hint(w.SpeedButton3),
        QStringLiteral(
            "Tarvemo sera lancé au\rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)"));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
    EXPECT_EQ(schedule().Timer1().interval(), 7 * 60000);
    expectStoredAnswers();

    // Typed, not saved: every reader sees it.
    w.RadioButton1->setChecked(true);
    w.Edit5->setText(QStringLiteral("Autre nom"));
    w.CheckBox4->setChecked(false);
    w.Edit1->setText(QStringLiteral("Tapé"));
    w.Edit9->setText(QStringLiteral("pop.travail.fr"));
    // Emptying the server field, the fourth in fieldsOf, makes account 1 incomplete. It is still
    // ticked but no longer watched.
    w.Edit4->clear();
    const Configuration &typed = configuration();
    EXPECT_EQ(typed.mailClient, Configuration::MailClient::OutlookExpress);
    EXPECT_EQ(typed.otherClientName, QStringLiteral("Autre nom"));
    EXPECT_FALSE(typed.soundOn);
    EXPECT_EQ(fieldsOf(typed.account(1)), (QStringList { "Tapé", "jdupont", "s3cret", "" }));
    EXPECT_FALSE(typed.isWatched(1)) << "still ticked, but no longer complete";
    EXPECT_FALSE(typed.isWatched(2)) << "complete now, but not ticked";
    w.CheckBox2->setChecked(true);
    EXPECT_TRUE(typed.isWatched(2));
    // The typing changed what readers see, yet nothing has been written to the settings file.
    EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
}

TEST_F(FirstNeedTest, EachCloseLeavesAWindowWithoutControlsThatAnswersWithTheStore)
{
    enum class Close { Save, Cancel, CloseBox };
    // Each kind of close gets a freshly loaded window, with the same edits typed before it closes.
    for (const Close how : { Close::Save, Close::Cancel, Close::CloseBox }) {
        TForm2 &w = loadConfigured();
        w.show();
        w.Edit1->setText(QStringLiteral("Tapé"));
        w.RadioButton1->setChecked(true);
        if (how == Close::Save)
            QTest::mouseClick(w.Button1, Qt::LeftButton);
        else if (how == Close::Cancel)
            QTest::mouseClick(w.Button2, Qt::LeftButton);
        else
            w.close();

        // After any close, main().Form2() is a new window, and ASSERT_NE proves the closed one was
        // replaced.
        const TForm2 &fresh = main().Form2();
        ASSERT_NE(&fresh, &w);
        EXPECT_FALSE(hasControls(fresh));
        EXPECT_FALSE(fresh.isVisible());
        const bool saved = how == Close::Save;
        const Configuration &reloaded = configuration();
        // Only a save keeps the typed title and mail client. A cancel or the close box goes back
        // to the stored values.
        EXPECT_EQ(
            reloaded.account(1).title, saved ? QStringLiteral("Tapé") : QStringLiteral("Maison"));
        EXPECT_EQ(reloaded.mailClient,
            saved ? Configuration::MailClient::OutlookExpress
                  : Configuration::MailClient::ThunderBird);
        EXPECT_TRUE(reloaded.isWatched(1));
        EXPECT_FALSE(reloaded.isWatched(2));
        EXPECT_FALSE(hasControls(fresh));
        // Frees the closed window before the next round loads its own.
        releaseClosedWindows();
    }
}

} // namespace
