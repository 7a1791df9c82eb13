// The window of how each account signs in, opened by "Connexion...": the way chosen per account,
// the desktop's online accounts, the provider's own sign-in and the token command, kept in the
// configuration as they are chosen and saved with the rest by "Enregistrer".
#include "SettingsWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

namespace {

using SignIn = Configuration::SignIn;
using Provider = Configuration::Provider;

class SignInPageTest : public SettingsWindowFixture
{
protected:
    // The settings window on the page of account 1 to 3, and "Connexion..." pressed there.
    TForm2 &openOn(int account)
    {
        TForm2 &w = load();
        const std::array<QWidget *, 3> pages { w.TabSheet2, w.TabSheet3, w.TabSheet4 };
        showActive(pages.at(account - 1));
        QTest::mouseClick(w.Button4, Qt::LeftButton);
        EXPECT_TRUE(w.Form4->isVisible());
        EXPECT_EQ(w.ComboBox1->currentIndex(), account - 1);
        return w;
    }

    // A choice made in a list, as the keyboard or the mouse makes it.
    static void choose(QComboBox *list, const QString &text)
    {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    static bool shows(const QWidget *control) { return control->isVisibleTo(control->window()); }

    static OnlineAccounts::MailAccount desktopAccount(
        const char *id, const char *address, const char *provider)
    {
        OnlineAccounts::MailAccount account;
        account.id = QLatin1String(id);
        account.address = QLatin1String(address);
        account.provider = QLatin1String(provider);
        account.signsInWithToken = true;
        return account;
    }

    QByteArray rawValue(const QString &name)
    {
        return SettingsStore::unscramble(fake.settingsFile.read(name).text);
    }
};

// Each account keeps its own way; the page shows what the way of the account shown needs, and
// the account's box counts the command instead of the password.
// Opened from a page that is no account's, it shows account 1; "Fermer" closes it and keeps
// what was chosen; its captions' mnemonics do not clash.
TEST_F(SignInPageTest, OpensOnTheAccountShownAndClosesKeepingTheChoice)
{
    storeComplete();
    TForm2 &w = load();
    showActive(w.TabSheet1);
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    ASSERT_TRUE(w.Form4->isVisible());
    EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
    // With the keyboard: the lists, then "Fermer"; what the way needs comes between.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.Form4));
    w.ComboBox1->setFocus();
    QTest::keyClick(w.Form4->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w.Form4->focusWidget(), w.ComboBox2);
    QTest::keyClick(w.Form4->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w.Form4->focusWidget(), w.Button5);
    choose(w.ComboBox2, QStringLiteral("commande"));
    QTest::keyClick(w.Form4->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(w.Form4->focusWidget(), w.Edit15);
    QTest::mouseClick(w.Button5, Qt::LeftButton);
    EXPECT_FALSE(w.Form4->isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(configuration().accounts[0].signIn, SignIn::TokenCommand);

    QStringList captions { w.Button3->text(), w.Button5->text() };
    for (const QLabel *label : w.Form4->findChildren<QLabel *>())
        if (label->buddy())
            captions << label->text();
    QSet<QChar> keys;
    for (const QString &caption : std::as_const(captions)) {
        const qsizetype mark = caption.indexOf(u'&');
        ASSERT_GE(mark, 0) << caption.toStdString();
        EXPECT_FALSE(keys.contains(caption.at(mark + 1).toUpper())) << caption.toStdString();
        keys.insert(caption.at(mark + 1).toUpper());
    }
    EXPECT_EQ(keys.size(), 7);
}

TEST_F(SignInPageTest, EachAccountKeepsItsWayAndTheCommandReplacesThePassword)
{
    storeComplete();
    TForm2 &w = openOn(2);
    EXPECT_EQ(w.ComboBox2->currentText(), QStringLiteral("mot de passe"));
    EXPECT_FALSE(shows(w.Edit15));
    choose(w.ComboBox2, QStringLiteral("commande"));
    EXPECT_EQ(configuration().accounts[1].signIn, SignIn::TokenCommand);
    ASSERT_TRUE(shows(w.Edit15));
    EXPECT_FALSE(shows(w.Button3));
    EXPECT_FALSE(shows(w.ComboBox3));
    w.Edit15->setFocus();
    QTest::keyClicks(w.Edit15, QStringLiteral("oama access anna"));
    EXPECT_EQ(configuration().accounts[1].tokenCommand, QStringLiteral("oama access anna"));

    // Account 2 with a title, a login and a server but no password can be watched.
    w.Edit6->setText(QStringLiteral("Hotmail"));
    w.Edit7->setText(QStringLiteral("anna@hotmail.fr"));
    w.Edit9->setText(QStringLiteral("imaps://outlook.office365.com"));
    EXPECT_TRUE(w.CheckBox2->isEnabled());
    w.CheckBox2->setChecked(true);

    w.ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(w.ComboBox2->currentText(), QStringLiteral("mot de passe"));
    EXPECT_TRUE(shows(w.ComboBox2));
    EXPECT_FALSE(shows(w.Edit15));
    EXPECT_EQ(w.Label16->text(), QStringLiteral("Le mot de passe se tape sur la page du compte."));

    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("Connexion2")), QStringLiteral("commande"));
    EXPECT_EQ(stored(QStringLiteral("CommandeJeton2")), QStringLiteral("oama access anna"));
    EXPECT_TRUE(stored(QStringLiteral("Connexion1")).isEmpty())
        << "a password account is saved as it always was";
    EXPECT_TRUE(configuration().isWatched(2));
}

// The desktop's accounts are listed when the way is chosen; the one picked is kept by the
// desktop's name for it, and what the desktop says of it shows under the list.
TEST_F(SignInPageTest, DesktopAccountsAreListedPickedAndExplained)
{
    OnlineAccounts::MailAccount work = desktopAccount("account_2", "anna@gmail.com", "Google");
    work.attentionNeeded = QStringLiteral("Identifiants expirés");
    fake.onlineAccounts.accounts
        = { desktopAccount("account_1", "anna@outlook.fr", "Microsoft"), work };
    storeComplete();
    TForm2 &w = openOn(3);
    choose(w.ComboBox2, QStringLiteral("compte en ligne du bureau"));
    EXPECT_TRUE(shows(w.ComboBox3));
    QTRY_COMPARE(w.ComboBox3->count(), 2);
    EXPECT_EQ(w.ComboBox3->itemText(0), QStringLiteral("anna@outlook.fr (Microsoft)"));
    EXPECT_EQ(w.ComboBox3->currentIndex(), -1) << "nothing chosen yet";
    EXPECT_FALSE(w.CheckBox3->isEnabled());

    w.Edit11->setText(QStringLiteral("Travail"));
    choose(w.ComboBox3, QStringLiteral("anna@gmail.com (Google)"));
    EXPECT_EQ(configuration().accounts[2].desktopAccount, QStringLiteral("account_2"));
    QTRY_COMPARE(w.Label16->text(),
        QStringLiteral("Le bureau demande de reconnecter ce compte : Identifiants expirés"));
    EXPECT_TRUE(w.CheckBox3->isEnabled()) << "the desktop brings the login and the server";

    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("Connexion3")), QStringLiteral("bureau"));
    EXPECT_EQ(stored(QStringLiteral("CompteBureau3")), QStringLiteral("account_2"));

    // Gone from the desktop, or no desktop service at all: the page says so.
    fake.onlineAccounts.accounts.removeLast();
    TForm2 &again = openOn(3);
    QTRY_COMPARE(
        again.Label16->text(), QStringLiteral("Le compte choisi n'est plus sur le bureau."));
    fake.onlineAccounts.listFailure
        = QStringLiteral("les comptes en ligne du bureau ne répondent pas");
    again.ComboBox1->setCurrentIndex(0);
    again.ComboBox1->setCurrentIndex(2);
    QTRY_COMPARE(again.Label16->text(), fake.onlineAccounts.listFailure);
}

// The sign-in opens the provider's page; what it gives is kept as the account's, the renewal
// token protected in the file; a failure is shown and changes nothing; another provider needs
// a sign-in of its own; a build without an id for a provider says so.
TEST_F(SignInPageTest, ProviderSignInIsKeptProtectedAndExplained)
{
    fake.providerSignIn.available = { Provider::Microsoft };
    storeComplete();
    TForm2 &w = openOn(1);
    choose(w.ComboBox2, QStringLiteral("connexion Microsoft/Google"));
    ASSERT_TRUE(shows(w.Button3));
    EXPECT_EQ(w.ComboBox4->currentText(), QStringLiteral("Microsoft"));
    EXPECT_EQ(w.Label16->text(), QStringLiteral("Pas encore connecté."));

    fake.providerSignIn.signIns
        = { { {}, {}, QStringLiteral("connexion refusée dans le navigateur") } };
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_FALSE(w.Button3->isEnabled()) << "one sign-in at a time";
    QTRY_COMPARE(w.Label16->text(), QStringLiteral("connexion refusée dans le navigateur"));
    EXPECT_TRUE(w.Button3->isEnabled());
    EXPECT_TRUE(configuration().accounts[0].refreshToken.isEmpty());

    fake.providerSignIn.signIns
        = { { QStringLiteral("anna@hotmail.fr"), QStringLiteral("M.C5-renewal-secret"), {} } };
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    QTRY_COMPARE(w.Label16->text(), QStringLiteral("connecté en tant que anna@hotmail.fr"));
    EXPECT_EQ(fake.providerSignIn.signInsAsked,
        QList<Provider>({ Provider::Microsoft, Provider::Microsoft }));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("Connexion1")), QStringLiteral("microsoft"));
    EXPECT_EQ(
        stored(QStringLiteral("JetonRenouvellement1")), QStringLiteral("M.C5-renewal-secret"));
    EXPECT_FALSE(rawValue(QStringLiteral("JetonRenouvellement1")).contains("renewal-secret"));
    EXPECT_EQ(stored(QStringLiteral("ConnecteEnTantQue1")), QStringLiteral("anna@hotmail.fr"));

    TForm2 &again = openOn(1);
    EXPECT_EQ(again.Label16->text(), QStringLiteral("connecté en tant que anna@hotmail.fr"));
    choose(again.ComboBox4, QStringLiteral("Google"));
    EXPECT_TRUE(configuration().accounts[0].refreshToken.isEmpty());
    EXPECT_TRUE(configuration().accounts[0].signedInAs.isEmpty());
    EXPECT_TRUE(again.Label16->text().startsWith(
        QStringLiteral("Cette version du programme n'a pas d'identifiant pour cette connexion")));
}

} // namespace
