#pragma once

#include "settings/ScheduleLink.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class MainWindowLink;
class SettingsStore;
class SettingsWindows;
struct Desktop;
struct SharedState;

// The settings window. It is the program's live configuration: every other part reads it
// through the accessors below, saved or not. Most runs never show it, so its controls are built
// the first time they are needed; until then the loaded values answer for them.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    TForm2(Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main,
        SettingsWindows &windows);
    ~TForm2() override;

    // Loading: runs once, right after the window has become `Form2`, before any control is
    // built.
    void FormCreate();

    // Builds the controls, filled with the loaded values, unless they are built already.
    // Showing the window builds them too; the control pointers below are null until then.
    void ensureControls();
    bool controlsBuilt() const { return PageControl1 != nullptr; }
    void setVisible(bool visible) override;
    // Puts the tips the windows keep for the accounts on their check boxes, once built.
    void showAccountTips();

    // Account 1 to 3 is watched: its check box is both checked and enabled.
    bool isWatched(int account) const;
    bool hasWatchedAccount() const;

    // The configuration as the rest of the program reads it, saved or not; the controls that
    // hold it stay this window's own. Numbered as the tray icon's tips number the clients.
    enum class MailClient { None = 0, OutlookExpress = 1, ThunderBird = 2, Other = 3 };
    MailClient mailClient() const;
    QString otherClientName() const;
    QString otherClientProgram() const { return Label10; }
    bool soundOn() const;
    QString soundFile() const { return Label15; }
    struct AccountSettings
    {
        QString title;
        QString login;
        QString password;
        QString server;
    };
    // Account 1 to 3, as loaded or as typed in its page.
    AccountSettings accountSettings(int account) const;

    // The exact hint of a control, with its "\r" breaks; its tooltip shows the same text.
    static QString hint(const QWidget *control);

    // Where a check came from: 0 by hand (and every new window), 1 periodic.
    int Tag = 0;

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
    QPushButton *Button1 = nullptr; // "Enregistrer"
    QPushButton *Button2 = nullptr; // "Annuler"

    // Hidden storage.
    QString Label10; // program file of the other mail client
    QString Label15; // the sound file
    bool Glyph = false; // start with the session is chosen
    bool Bdr = false; // the autostart entry must be rewritten at the next save
    QPixmap Image4; // small picture last taken from the other client's program
    // Pictures of the controls, taken with them.
    QPixmap Image2; // the show/hide buttons' three states (48 x 16)
    QPixmap Image5; // start-with-session toggle: not chosen (16 x 16)
    QPixmap Image6; // start-with-session toggle: chosen (16 x 16)

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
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

    // What the controls hold: loading fills it, the controls start from it, and once they are
    // built they hold it themselves.
    struct ControlValues
    {
        struct WatchedAccount
        {
            AccountSettings fields;
            // Its check box.
            bool checked = false;
            bool enabled = false;
            // An account is watched when its box is both checked and enabled.
            bool watched() const { return checked && enabled; }
        };
        MailClient client = MailClient::None;
        QPixmap clientPicture; // of `Image1`
        QString otherClientName;
        int minutes = 5;
        bool soundOn = false;
        std::array<WatchedAccount, 3> accounts;
        QString startHint; // of `SpeedButton3`
    };
    // The window's values now: the controls' once they are built, else the loaded ones.
    ControlValues values() const;
    ControlValues valuesOfControls() const;
    void showLoadedValues();
    // The readiness rule: a box can be ticked only while its account's four fields hold text.
    static bool isComplete(const AccountSettings &fields);
    static constexpr int ShortestInterval = 1;
    static constexpr int LongestInterval = 15;

    void setUpWindow();
    void buildControls();
    void buildPages();
    void buildSettingsPage();
    void buildClientGroup();
    void buildSoundGroup();
    void buildChecksGroup();
    Account buildAccountPage(QWidget *page, int account);
    void buildButtons();
    void setKeyboardOrder();
    void connectHandlers();
    // The flat buttons that show a picture instead of words.
    std::array<QToolButton *, 6> pictureButtons() const;
    bool pressedFromKeyboard(QObject *watched, QEvent *event);
    void showFocusOfImage3(QEvent *event);
    std::array<Account, 3> accounts() const;
    static AccountSettings fieldsOf(const Account &controls);
    // In the order of `MailClient`, from 1.
    std::array<QRadioButton *, 3> clientButtons() const;
    static void setHint(QWidget *control, const QString &text);
    // The start toggle's hint at creation and when switched off.
    static const QString NotStartedHint;

    // Handlers of the open window.
    void accountEditChange(const Account &account);
    void passwordEditChange(const Account &account);
    void showHideClick(const Account &account);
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
    bool loadStoredValues();
    void loadClientChoice();
    bool loadInterval();
    void loadAccounts();
    void loadStartWithSession();
    void beginFirstSetup();
    void protectStoredPasswords();

    // Saving.
    bool valuesAreValid();
    QStringList typedPasswords() const;
    void writeValues(const ControlValues &values);
    void applyStartWithSession();
    void updateSetupFlags();

    bool takeOtherClientPictures();
    void showOtherClientPictures();
    void setTrayPictureFromChoice();
    QString chooseFile(const QString &title, const QString &filter, const QString &current);
    void centreOnScreen();

    Desktop &m_desktop;
    SettingsStore &m_store;
    SharedState &m_state;
    MainWindowLink &m_main;
    SettingsWindows &m_windows;
    ControlValues m_loaded;
};
