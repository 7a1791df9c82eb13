#pragma once

#include <QPixmap>
#include <QWidget>

class ClickableLabel;
class QTimer;
class TManyShape;
class TMyImage;
struct Desktop;

// The program's own notification window, used where the desktop shows no balloons: a rounded
// pale-yellow panel by the taskbar with the status picture, the title, the text and a close
// button. It closes by itself after 10 seconds; a click on the panel opens the mail client.
// Screen readers hear it as a notification holding its title and text, and both its actions
// (open the mail client, close) are theirs and the keyboard's as well as the mouse's.
class TForm3 : public QWidget
{
    Q_OBJECT
public:
    TForm3(Desktop &desktop);
    ~TForm3() override;

    // Shows the given title and text whole, replacing a notification still on screen.
    // The notice of a check that found `total` messages; `failed` when an account failed.
    void showNotification(const QString &title, const QString &text, qint64 total, bool failed);

    // Where the window stands until the taskbar's position first places it.
    static constexpr QPoint designPosition { 198, 110 };
    static constexpr int closeDelayMs = 10000;
    // Lines of the text are 13 pixels apart; the title, margins and panel add 43.
    static constexpr int lineHeight = 13;
    static constexpr int heightBesideText = 43;
    // The bus name of the window's action that closes it; pressing it opens the mail client.
    static inline const QString closeAction = QStringLiteral("close");

    TManyShape *ManyShape1 = nullptr; // the panel
    ClickableLabel *Image4 = nullptr; // the status picture
    ClickableLabel *Label1 = nullptr; // the title
    ClickableLabel *Label2 = nullptr; // the text
    TMyImage *MyImage1 = nullptr; // the close button
    QTimer *Timer1 = nullptr; // closes the window

    // The pictures the form swaps in: close button at rest, under the pointer and pressed, and
    // the information and warning status pictures.
    QPixmap Image1;
    QPixmap Image2;
    QPixmap Image3;
    QPixmap Image5;
    QPixmap Image6;

Q_SIGNALS:
    // A click on the panel: the window has closed and the mail client should open.
    void panelClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void exposeToScreenReaders();
    void takeKeyboard();

    void FormShow();
    void FormClose();
    void Timer1Timer();
    void MyImage1Click();
    void MyImage1Mouseover();
    void MyImage1MouseDown();
    void MyImage1MouseOut();
    void panelClick();

    // Steps of FormShow.
    void applySize(int width, int closeButtonLeft);
    void fitTexts(int width, int closeButtonLeft);
    void placeByTaskbar();

    Desktop &m_desktop;
    qint64 m_total = 0;
    bool m_failed = false;
};
