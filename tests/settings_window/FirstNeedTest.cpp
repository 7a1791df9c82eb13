// The window's controls are built the first time the window is needed; until then, and after
// every close, the loaded values answer for them.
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

QStringList fieldsOf(const TForm2::AccountSettings &account)
{
    return { account.title, account.login, account.password, account.server };
}

const QStringList storedAccount1 { QStringLiteral("Maison"), QStringLiteral("jdupont"),
    QStringLiteral("s3cret"), QStringLiteral("pop.exemple.fr") };

class FirstNeedTest : public SettingsWindowFixture
{
protected:
    // A configured start: account 1 watched, account 2 ticked but without its server.
    TForm2 &loadConfigured(const Values &more = {})
    {
        storeComplete();
        storeValues({ { "04", "Courrier" }, { "12", "Travail" }, { "13", "jean.dupont" },
            { "14", "mdp" }, { "21", "cpt2verif" } });
        storeValues(more);
        return windows.create();
    }

    static bool hasControls(const TForm2 &window)
    {
        return window.controlsBuilt() || !window.findChildren<QWidget *>().isEmpty();
    }

    void expectStoredAnswers(const TForm2 &window)
    {
        EXPECT_EQ(window.mailClient(), TForm2::MailClient::ThunderBird);
        EXPECT_EQ(window.otherClientName(), QStringLiteral("Courrier"));
        EXPECT_TRUE(window.soundOn());
        EXPECT_EQ(window.soundFile(), fake.path("sons/arrivée.wav"));
        EXPECT_EQ(fieldsOf(window.accountSettings(1)), storedAccount1);
        EXPECT_EQ(fieldsOf(window.accountSettings(2)),
            (QStringList { "Travail", "jean.dupont", "mdp", "" }));
        EXPECT_EQ(fieldsOf(window.accountSettings(3)), QStringList(4, QString()));
        EXPECT_TRUE(window.isWatched(1));
        EXPECT_FALSE(window.isWatched(2)) << "ticked in the store, but incomplete";
        EXPECT_FALSE(window.isWatched(3));
        EXPECT_TRUE(window.hasWatchedAccount());
    }
};

TEST_F(FirstNeedTest, AConfiguredStartBuildsNoControlAndAnswersWithTheStoredValues)
{
    const TForm2 &w = loadConfigured();
    EXPECT_FALSE(hasControls(w));
    expectStoredAnswers(w);
    EXPECT_EQ(main.Timer1().interval(), 7 * 60000) << "the interval is applied at load";
    EXPECT_TRUE(main.calls.isEmpty());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
    EXPECT_FALSE(hasControls(w)) << "reading the configuration builds nothing";
}

TEST_F(FirstNeedTest, NoWatchedAccountIsToldWithoutControlsToo)
{
    storeComplete();
    storeValues({ { "11", "" } }); // ticked, but no server
    const TForm2 &w = windows.create();
    EXPECT_FALSE(hasControls(w));
    EXPECT_FALSE(w.isWatched(1));
    EXPECT_FALSE(w.hasWatchedAccount());
    EXPECT_EQ(main.calls, QStringList { QStringLiteral("Desactiver1Click") });
}

TEST_F(FirstNeedTest, ShowingTheWindowShowsExactlyTheLoadedValuesThenFollowsTheTyping)
{
    TForm2 &w = loadConfigured({ { "23", "Démarrage" } });
    windows.setAccountTip(1, QStringLiteral("Dernière vérification : échec"));
    w.show();
    ASSERT_TRUE(w.controlsBuilt());
    EXPECT_TRUE(w.RadioButton2->isChecked());
    EXPECT_TRUE(samePicture(w.Image1->pixmap(), main.pictures().Image6));
    EXPECT_EQ(w.Edit5->text(), QStringLiteral("Courrier"));
    EXPECT_EQ(w.TrackBar1->value(), 7);
    EXPECT_EQ(w.Label5->text(), QStringLiteral("7 min"));
    EXPECT_TRUE(w.CheckBox4->isChecked());
    EXPECT_EQ((QStringList { w.Edit1->text(), w.Edit2->text(), w.Edit3->text(), w.Edit4->text() }),
        storedAccount1);
    EXPECT_TRUE(w.CheckBox1->isChecked() && w.CheckBox1->isEnabled());
    EXPECT_FALSE(w.CheckBox2->isChecked() || w.CheckBox2->isEnabled());
    EXPECT_EQ(w.CheckBox1->toolTip(), QStringLiteral("Dernière vérification : échec"));
    EXPECT_FALSE(w.SpeedButton4->isEnabled()) << "the stored password stays protected";
    EXPECT_EQ(TForm2::hint(w.SpeedButton4), QStringLiteral("Mot de passe protégé"));
    EXPECT_TRUE(w.SpeedButton6->isEnabled());
    EXPECT_TRUE(samePicture(w.SpeedButton3->icon().pixmap(16, 16), w.Image6));
    EXPECT_EQ(TForm2::hint(w.SpeedButton3),
        QStringLiteral(
            "Tarvemo sera lancé au\rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)"));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet1);
    EXPECT_EQ(main.Timer1().interval(), 7 * 60000);
    expectStoredAnswers(w);

    // Typed, not saved: every reader sees it.
    w.RadioButton1->setChecked(true);
    w.Edit5->setText(QStringLiteral("Autre nom"));
    w.CheckBox4->setChecked(false);
    w.Edit1->setText(QStringLiteral("Tapé"));
    w.Edit9->setText(QStringLiteral("pop.travail.fr"));
    w.Edit4->clear();
    EXPECT_EQ(w.mailClient(), TForm2::MailClient::OutlookExpress);
    EXPECT_EQ(w.otherClientName(), QStringLiteral("Autre nom"));
    EXPECT_FALSE(w.soundOn());
    EXPECT_EQ(fieldsOf(w.accountSettings(1)), (QStringList { "Tapé", "jdupont", "s3cret", "" }));
    EXPECT_FALSE(w.isWatched(1)) << "still ticked, but no longer complete";
    EXPECT_FALSE(w.isWatched(2)) << "complete now, but not ticked";
    w.CheckBox2->setChecked(true);
    EXPECT_TRUE(w.isWatched(2));
    EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
}

TEST_F(FirstNeedTest, EachCloseLeavesAWindowWithoutControlsThatAnswersWithTheStore)
{
    enum class Close { Save, Cancel, CloseBox };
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

        const TForm2 &fresh = windows.Form2();
        ASSERT_NE(&fresh, &w);
        EXPECT_FALSE(hasControls(fresh));
        EXPECT_FALSE(fresh.isVisible());
        const bool saved = how == Close::Save;
        EXPECT_EQ(fresh.accountSettings(1).title,
            saved ? QStringLiteral("Tapé") : QStringLiteral("Maison"));
        EXPECT_EQ(fresh.mailClient(),
            saved ? TForm2::MailClient::OutlookExpress : TForm2::MailClient::ThunderBird);
        EXPECT_TRUE(fresh.isWatched(1));
        EXPECT_FALSE(fresh.isWatched(2));
        EXPECT_FALSE(hasControls(fresh));
        releaseClosedWindows();
    }
}

} // namespace
