// The settings window's small window of how each account signs in, apart from the pages of the
// original layout, which have no room for it: by the password of its page, with one of the
// desktop's online accounts, with the provider's own sign-in in the browser, or with a command
// that prints an access token. "Connexion..." at the bottom left of the settings window opens it.
#include "settings/TForm2.h"

#include "platform/Desktop.h"
#include "platform/accounts/OnlineAccounts.h"
#include "platform/accounts/ProviderSignIn.h"
#include "settings/PlacedControl.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using SignIn = Configuration::SignIn;
using Provider = Configuration::Provider;

// The ways, in the order the list shows them.
struct Way
{
    const char *text;
    SignIn signIn;
};
const Way ways[] = {
    { "mot de passe", SignIn::Password },
    { "compte en ligne du bureau", SignIn::DesktopAccount },
    { "connexion Microsoft/Google", SignIn::ProviderSignIn },
    { "commande", SignIn::TokenCommand },
};

// A caption in the first column, which names its control for screen readers and moves the
// focus to it by its mnemonic.
QLabel *caption(QWidget *page, int top, const QString &text, QWidget *control)
{
    auto *label = new QLabel(text, page);
    label->move(8, top + 4);
    label->setBuddy(control);
    return label;
}

QString desktopAccountText(const OnlineAccounts::MailAccount &account)
{
    return QStringLiteral("%1 (%2)").arg(account.address, account.provider);
}

} // namespace

void TForm2::buildSignInWindow()
{
    Button4 = place<QPushButton>(this, "Button4", { 8, 175, 84, 25 });
    Button4->setText(QStringLiteral("&Connexion..."));
    setHint(Button4,
        QStringLiteral("Comment chaque compte se connecte : mot de passe, \r"
                       "compte en ligne du bureau, Microsoft, Google ou commande"));
    // Its own window, kept above the settings window; closing it keeps what was chosen, which
    // "Enregistrer" saves with the rest.
    Form4 = new QDialog(this);
    Form4->setObjectName(QStringLiteral("Form4"));
    Form4->setWindowTitle(QStringLiteral("Connexion des comptes"));
    Form4->setFixedSize(256, 176);
    ComboBox1 = place<QComboBox>(Form4, "ComboBox1", { 88, 8, 158, 21 });
    for (const QString &account : { QStringLiteral("Compte n°1"), QStringLiteral("Compte n°2"),
             QStringLiteral("Compte n°3") })
        ComboBox1->addItem(account);
    caption(Form4, 8, QStringLiteral("Co&mpte :"), ComboBox1);
    ComboBox2 = place<QComboBox>(Form4, "ComboBox2", { 88, 32, 158, 21 });
    for (const Way &way : ways)
        ComboBox2->addItem(QString::fromUtf8(way.text), static_cast<int>(way.signIn));
    caption(Form4, 32, QStringLiteral("&Connexion :"), ComboBox2);
    setHint(ComboBox2,
        QStringLiteral("Microsoft (Outlook, Hotmail, Live) et Google (Gmail) \r"
                       "n'acceptent que leur propre connexion"));
    ComboBox3 = place<QComboBox>(Form4, "ComboBox3", { 88, 56, 158, 21 });
    Label17 = caption(Form4, 56, QStringLiteral("&Bureau :"), ComboBox3);
    ComboBox4 = place<QComboBox>(Form4, "ComboBox4", { 88, 56, 158, 21 });
    ComboBox4->addItem(QStringLiteral("Microsoft"), static_cast<int>(Provider::Microsoft));
    ComboBox4->addItem(QStringLiteral("Google"), static_cast<int>(Provider::Google));
    Label18 = caption(Form4, 56, QStringLiteral("F&ournisseur :"), ComboBox4);
    Button3 = place<QPushButton>(Form4, "Button3", { 88, 80, 158, 23 });
    Button3->setText(QStringLiteral("Se co&nnecter"));
    setHint(
        Button3, QStringLiteral("Ouvre la page de connexion du fournisseur dans le navigateur"));
    Edit15 = place<QLineEdit>(Form4, "Edit15", { 88, 56, 158, 21 });
    Label19 = caption(Form4, 56, QStringLiteral("Comman&de :"), Edit15);
    setHint(Edit15,
        QStringLiteral("Programme qui écrit un jeton d'accès OAuth2 \r(exemple : oama access %1)")
            .arg(QStringLiteral("jean.dupont@outlook.fr")));
    Label16 = place<QLabel>(Form4, "Label16", { 8, 108, 240, 28 });
    Label16->setWordWrap(true);
    // What it shows may hold a server's or a provider's words: never markup.
    Label16->setTextFormat(Qt::PlainText);
    Button5 = place<QPushButton>(Form4, "Button5", { 173, 143, 75, 25 });
    Button5->setText(QStringLiteral("&Fermer"));
    Button5->setDefault(true);
}

// Opened on the account of the page shown, or on the first one.
void TForm2::Button4Click()
{
    const std::array<QWidget *, 3> pages { TabSheet2, TabSheet3, TabSheet4 };
    const auto page = std::ranges::find(pages, PageControl1->currentWidget());
    const int account = page == pages.end() ? 0 : static_cast<int>(page - pages.begin());
    Form4->show();
    // A change of account shows it by itself.
    if (ComboBox1->currentIndex() == account)
        showSignIn();
    else
        ComboBox1->setCurrentIndex(account);
    Form4->raise();
    Form4->activateWindow();
}

int TForm2::signInAccount() const
{
    return ComboBox1->currentIndex();
}

// Shows the way of the account chosen in the first list, with what that way needs.
void TForm2::showSignIn()
{
    const Configuration::Account &account = m_configuration.accounts.at(signInAccount());
    ComboBox2->setCurrentIndex(ComboBox2->findData(static_cast<int>(account.signIn)));
    ComboBox4->setCurrentIndex(ComboBox4->findData(static_cast<int>(account.provider)));
    Edit15->setText(account.tokenCommand);
    const SignIn way = account.signIn;
    for (QWidget *control : { static_cast<QWidget *>(ComboBox3), static_cast<QWidget *>(Label17) })
        control->setVisible(way == SignIn::DesktopAccount);
    for (QWidget *control : { static_cast<QWidget *>(ComboBox4), static_cast<QWidget *>(Label18),
             static_cast<QWidget *>(Button3) })
        control->setVisible(way == SignIn::ProviderSignIn);
    for (QWidget *control : { static_cast<QWidget *>(Edit15), static_cast<QWidget *>(Label19) })
        control->setVisible(way == SignIn::TokenCommand);
    Label16->setText(signInState(account));
    // The desktop is asked only while its list can be seen.
    if (way == SignIn::DesktopAccount && Form4->isVisible())
        listDesktopAccounts();
}

QString TForm2::signInState(const Configuration::Account &account) const
{
    switch (account.signIn) {
    case SignIn::Password:
        return QStringLiteral("Le mot de passe se tape sur la page du compte.");
    case SignIn::TokenCommand:
        return QStringLiteral("L'identifiant et le serveur se tapent sur la page du compte.");
    case SignIn::DesktopAccount:
        return QStringLiteral("Serveur, identifiant et clé viennent du bureau.");
    case SignIn::ProviderSignIn:
        if (!m_desktop.providerSignIn.isAvailable(account.provider))
            return QStringLiteral("Cette version du programme n'a pas d'identifiant pour cette "
                                  "connexion : choisissez un compte en ligne du bureau ou une "
                                  "commande.");
        if (account.refreshToken.isEmpty())
            return QStringLiteral("Pas encore connecté.");
        return QStringLiteral("connecté en tant que %1").arg(account.signedInAs);
    }
    return {};
}

// The desktop's list is asked anew each time it shows, as accounts come and go there.
void TForm2::listDesktopAccounts()
{
    ComboBox3->clear();
    m_desktop.onlineAccounts.listMailAccounts(
        this, [this](const QList<OnlineAccounts::MailAccount> &listed, const QString &failure) {
            showDesktopAccounts(listed, failure);
        });
}

void TForm2::showDesktopAccounts(
    const QList<OnlineAccounts::MailAccount> &listed, const QString &failure)
{
    Configuration::Account &account = m_configuration.accounts.at(signInAccount());
    if (account.signIn != SignIn::DesktopAccount)
        return;
    ComboBox3->clear();
    for (const OnlineAccounts::MailAccount &desktop : listed)
        ComboBox3->addItem(desktopAccountText(desktop), desktop.id);
    const int chosen = ComboBox3->findData(account.desktopAccount);
    if (!failure.isEmpty())
        Label16->setText(failure);
    else if (listed.isEmpty())
        Label16->setText(QStringLiteral("Le bureau n'a aucun compte de messagerie en ligne."));
    else if (chosen < 0 && !account.desktopAccount.isEmpty())
        Label16->setText(QStringLiteral("Le compte choisi n'est plus sur le bureau."));
    else if (chosen >= 0 && !listed.at(chosen).attentionNeeded.isEmpty())
        Label16->setText(QStringLiteral("Le bureau demande de reconnecter ce compte : %1")
                             .arg(listed.at(chosen).attentionNeeded));
    ComboBox3->setCurrentIndex(chosen);
}

void TForm2::connectSignIn()
{
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm2::showSignIn);
    connect(ComboBox2, &QComboBox::activated, this, [this] {
        Configuration::Account &account = m_configuration.accounts.at(signInAccount());
        account.signIn = static_cast<SignIn>(ComboBox2->currentData().toInt());
        signInChanged();
    });
    connect(ComboBox3, &QComboBox::activated, this, [this] {
        m_configuration.accounts.at(signInAccount()).desktopAccount
            = ComboBox3->currentData().toString();
        signInChanged();
    });
    connect(ComboBox4, &QComboBox::activated, this, [this] {
        Configuration::Account &account = m_configuration.accounts.at(signInAccount());
        const auto provider = static_cast<Provider>(ComboBox4->currentData().toInt());
        if (provider == account.provider)
            return;
        // A sign-in is one provider's: another provider needs one of its own.
        account.provider = provider;
        account.refreshToken.clear();
        account.signedInAs.clear();
        signInChanged();
    });
    connect(Edit15, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_configuration.accounts.at(signInAccount()).tokenCommand = text;
        accountEditChange(accounts().at(signInAccount()));
    });
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, Form4, &QDialog::accept);
}

void TForm2::signInChanged()
{
    showSignIn();
    accountEditChange(accounts().at(signInAccount()));
}

void TForm2::Button3Click()
{
    const int number = signInAccount();
    const Provider provider = m_configuration.accounts.at(number).provider;
    Button3->setEnabled(false);
    Label16->setText(QStringLiteral("Connexion en cours dans le navigateur…"));
    m_desktop.providerSignIn.signIn(
        provider, this, [this, number, provider](const ProviderSignIn::SignedIn &result) {
            Button3->setEnabled(true);
            Configuration::Account &account = m_configuration.accounts.at(number);
            const bool stillWanted
                = account.signIn == SignIn::ProviderSignIn && account.provider == provider;
            if (stillWanted && result.failure.isEmpty()) {
                account.refreshToken = result.refreshToken;
                account.signedInAs = result.address;
                accountEditChange(accounts().at(number));
            }
            if (signInAccount() != number)
                return;
            Label16->setText(result.failure.isEmpty() ? signInState(account) : result.failure);
        });
}
