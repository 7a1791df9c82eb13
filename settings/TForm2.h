#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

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

// The settings window. Its controls are the program's live configuration: every other part
// reads them by name, saved or not.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    TForm2(Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main,
           SettingsWindows &windows);
    ~TForm2() override;

    // Loading: runs once, right after the window has become `Form2`.
    void FormCreate();

    // An account (1 to 3) is watched when its check box is both checked and enabled.
    bool isWatched(int account) const;
    bool hasWatchedAccount() const;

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
    QLabel *Image3 = nullptr;       // listen to the chosen sound
    QSlider *TrackBar1 = nullptr;   // minutes between checks
    QLabel *Label5 = nullptr;
    QPushButton *Button1 = nullptr; // "Enregistrer"
    QPushButton *Button2 = nullptr; // "Annuler"

    // Hidden storage.
    QString Label10; // program file of the other mail client
    QString Label15; // the sound file
    bool Glyph = false; // start with the session is chosen
    bool Bdr = false;   // the autostart entry must be rewritten at the next save
    QPixmap Image4;     // small picture last taken from the other client's program
};
