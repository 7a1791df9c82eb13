#pragma once

#include <QWidget>

class QLabel;
class MainWindowLink;
struct Desktop;
struct SharedState;

// The program's own notification window, used where the desktop shows no balloons.
class TForm3 : public QWidget
{
    Q_OBJECT
public:
    TForm3(Desktop &desktop, SharedState &state);
    ~TForm3() override;

    // Shows the given title and text whole, replacing a notification still on screen.
    void showNotification(const QString &title, const QString &text);

    QLabel *Label1 = nullptr; // the title
    QLabel *Label2 = nullptr; // the text

Q_SIGNALS:
    // A click on the panel: the window has closed and the mail client should open.
    void panelClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    Desktop &m_desktop;
    SharedState &m_state;
};
