#pragma once

#include "platform/accounts/OnlineAccounts.h"
#include "settings/Configuration.h"
#include "settings/SettingsClose.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDialog;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class AccountStatus;
class SettingsStore;
struct Desktop;
struct MainPictures;

// The settings window: loads the configuration, lets the user edit it, saves it, and tells what
// happened by its signals. What the user types goes into the configuration at once, so a check
// asked for while the window is open uses it, saved or not. Most runs never show the window, so
// its controls are built the first time they are needed.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    TForm2(Desktop &desktop, SettingsStore &store, Configuration &configuration,
        const AccountStatus &status, MainPictures &pictures);
    ~TForm2() override;

    // Loading: runs once, right after the window has become `Form2` and its signals are
    // connected, before any control is built.
    void FormCreate();

    // Builds the controls, filled with the loaded values, unless they are built already.
    // Showing the window builds them too; the control pointers below are null until then.
    void ensureControls();
    bool controlsBuilt() const { return PageControl1 != nullptr; }
    void setVisible(bool visible) override;
    // First setup is under way: leaving the window without saving ends the program.
    bool inFirstSetup() const { return m_firstSetup; }
    // The exact hint of a control, with its "\r" breaks; its tooltip shows the same text.
    static QString hint(const QWidget *control);

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QWidget *TabSheet4 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Image1 = nullptr; // large picture of the chosen mail client
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QToolButton *SpeedButton1 = nullptr; // choose the sound
    QToolButton *SpeedButton2 = nullptr; // choose the other mail client
    QToolButton *SpeedButton3 = nullptr; // start with the session
    QToolButton *SpeedButton4 = nullptr; // show/hide password, account 1
    QToolButton *SpeedButton5 = nullptr; // account 2
    QToolButton *SpeedButton6 = nullptr; // account 3
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr; // name of the other mail client
    QLineEdit *Edit6 = nullptr;
    QLineEdit *Edit7 = nullptr;
    QLineEdit *Edit8 = nullptr;
    QLineEdit *Edit9 = nullptr;
    QLineEdit *Edit11 = nullptr;
    QLineEdit *Edit12 = nullptr;
    QLineEdit *Edit13 = nullptr;
    QLineEdit *Edit14 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr; // play a sound
    QLabel *Image3 = nullptr; // listen to the chosen sound
    QSlider *TrackBar1 = nullptr; // minutes between checks
    QLabel *Label5 = nullptr;
    // The notice options' page, after the account pages.
    QWidget *TabSheet5 = nullptr;
    QCheckBox *CheckBox5 = nullptr; // "N'annoncer que les nouveaux messages"
    QCheckBox *CheckBox6 = nullptr; // the number of messages on the tray icon
    // How each account signs in: a small window of its own, opened by "Connexion...".
    QPushButton *Button4 = nullptr; // "Connexion..."
    QDialog *Form4 = nullptr;
    QComboBox *ComboBox1 = nullptr; // the account shown
    QComboBox *ComboBox2 = nullptr; // its way of signing in
    QComboBox *ComboBox3 = nullptr; // the desktop's online account
    QComboBox *ComboBox4 = nullptr; // the provider of the program's own sign-in
    QPushButton *Button3 = nullptr; // "Se connecter": the provider's page in the browser
    QLineEdit *Edit15 = nullptr; // the command that prints an access token
    QLabel *Label16 = nullptr; // where the sign-in stands, or why it failed
    QLabel *Label17 = nullptr; // the captions of ComboBox3, ComboBox4 and Edit15
    QLabel *Label18 = nullptr;
    QLabel *Label19 = nullptr;
    QPushButton *Button5 = nullptr; // "Fermer"
    QPushButton *Button1 = nullptr; // "Enregistrer"
    QPushButton *Button2 = nullptr; // "Annuler"

    // Hidden storage; the other client's program, the sound file and the start-with-session
    // choice are the configuration's.
    bool Bdr = false; // the autostart entry must be rewritten at the next save
    QPixmap Image4; // small picture last taken from the other client's program
    // Pictures of the controls, taken with them.
    QPixmap Image2; // the show/hide buttons' three states (48 x 16)
    QPixmap Image5; // start-with-session toggle: not chosen (16 x 16)
    QPixmap Image6; // start-with-session toggle: chosen (16 x 16)

Q_SIGNALS:
    // Loading read a check interval.
    void intervalLoaded(int minutes);
    // Loading found no usable interval: the window shows itself for a first setup.
    void firstSetupStarted();
    // Loaded, or closed, with no account watched.
    void nothingWatched();
    // The window is on screen: no check starts by itself while the user edits.
    void shown();
    // Closed by "Annuler", "Enregistrer" or its close box, outside first setup; the
    // configuration still holds what was typed.
    void closed(SettingsClose close);
    // Saved, after the close; true when the save ended a first setup.
    void saved(bool afterFirstSetup);
    // "Annuler" or the close box during first setup.
    void firstSetupAbandoned();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitCaptions();
    bool m_captionsFitted = false;
    // The controls of one account page.
    struct Account
    {
        QLineEdit *name;
        QLineEdit *login;
        QLineEdit *password;
        QLineEdit *server;
        QCheckBox *box;
        QToolButton *showHide;
    };

    QString loadedStartHint() const;
    // Puts the last check of each account on its check box, once built.
    void showAccountTips();
    // What is typed goes into the configuration at once.
    void connectToConfiguration();

    void setUpWindow();
    void buildControls();
    void buildPages();
    void buildSettingsPage();
    void buildClientGroup();
    void buildSoundGroup();
    void buildChecksGroup();
    Account buildAccountPage(QWidget *page, int account);
    // The notice options: built, shown and kept in the configuration apart from the other pages.
    void buildNoticePage();
    void showNoticeOptions();
    void connectNoticeOptions();
    // The sign-in window: built, shown and kept in the configuration apart from the pages.
    void buildSignInWindow();
    void Button4Click();
    void connectSignIn();
    // 0 to 2: the account the sign-in window shows.
    int signInAccount() const;
    void showSignIn();
    QString signInState(const Configuration::Account &account) const;
    void listDesktopAccounts();
    void showDesktopAccounts(
        const QList<OnlineAccounts::MailAccount> &listed, const QString &failure);
    void signInChanged();
    void Button3Click();
    void buildButtons();
    static void nameGroup(QGroupBox *group);
    void exposeAsSwitch(
        QToolButton *button, std::function<bool()> on, std::function<QString()> name = {});
    void setKeyboardOrder();
    void connectHandlers();
    void connectClientChoice();
    // The flat buttons that show a picture instead of words.
    std::array<QToolButton *, 6> pictureButtons() const;
    bool pressedFromKeyboard(QObject *watched, QEvent *event);
    void showFocusOfImage3(QEvent *event);
    std::array<Account, 3> accounts() const;
    // In the order of `Configuration::MailClient`, from 1.
    std::array<QRadioButton *, 3> clientButtons() const;
    static const std::array<void (TForm2::*)(), 3> clientChoiceHandlers;
    static void setHint(QWidget *control, const QString &text);
    static void describeOnItsPage(QWidget *control);
    // A page's caption as it shows, without its trailing blanks.
    QString pageCaption(const QWidget *page) const;
    // The start toggle's hint at creation and when switched off.
    static const QString NotStartedHint;

    // Handlers of the open window.
    void accountEditChange(const Account &account);
    void passwordEditChange(const Account &account);
    void showHideClick(const Account &account);
    void setPasswordShown(const Account &account, bool shown);
    void PageControl1Change();
    void RadioButton1MouseDown();
    void RadioButton2MouseDown();
    void RadioButton3MouseDown();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Image3Click();
    void TrackBar1Change();
    void FormShow();
    void Button1Click();
    void Button2Click();
    void FormClose(SettingsClose close = SettingsClose::SaveOrCloseBox);

    // Loading.
    void loadClientPicture();
    void beginFirstSetup();
    void showLoadedValues();
    void protectStoredPasswords();

    // Saving.
    bool valuesAreValid();
    // The secrets that the store protects: the passwords and the renewal tokens.
    QStringList typedSecrets() const;
    void applyStartWithSession();

    void showOtherClientPictures();
    QString chooseFile(const QString &title, const QString &filter, const QString &current);
    void centreOnScreen();

    Desktop &m_desktop;
    SettingsStore &m_store;
    Configuration &m_configuration;
    const AccountStatus &m_status;
    MainPictures &m_pictures;
    QPixmap m_loadedClientPicture; // of `Image1`, chosen at loading
    bool m_firstSetup = false;
    bool m_closed = false;
    // The pictures of the client being chosen show already (a mouse press showed them).
    bool m_picturesShown = false;
};
