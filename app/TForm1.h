#pragma once

#include "app/CheckSchedule.h"
#include "app/MailCheck.h"
#include "notify/MailClientLauncher.h"
#include "notify/NotificationDispatch.h"
#include "notify/TrayIcon.h"
#include "settings/MainWindowLink.h"
#include "settings/SettingsWindows.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class TForm3;
struct Desktop;
struct SharedState;

// The hidden main window: owns the tray icon and its menu, the mail check and its schedule, the
// redraw of the deactivated picture and the program's other two windows.
class TForm1 : public QWidget, public MainWindowLink
{
    Q_OBJECT
public:
    TForm1(Desktop &desktop, SettingsStore &store, SharedState &state);
    ~TForm1() override;

    // The settings window and the popup window, created after the main window, in that order.
    void createSettingsWindow();
    void createPopupWindow();

    // True when start-up found no settings file and the program is to end at once.
    bool installationIncomplete() const { return m_installationIncomplete; }
    // True once the main window was closed: the program ends.
    bool closing() const { return m_closing; }

    void ShowNotification();

    // Menu handlers.
    void Apropos1Click();
    void Verifier1Click();
    void Form2Rglages1Click();
    void Desactiver1Click() override;
    void Quitter1Click();

    void Timer3Timer();

    // A change of the desktop's colours or theme.
    void ApplicationEvents1SettingChange();
    // The session manager asks to end the session: agree at once, stop the timers and remove
    // the icon. The program goes on if the logout is then cancelled.
    void sessionEndRequested();
    // The session is ending: as above, then quit.
    void sessionEnding();
    void FormDestroy();

    // MainWindowLink
    CheckSchedule &schedule() override { return m_schedule; }
    MainPictures &pictures() override { return m_pictures; }
    void Inactif() override;
    void ModTray() override;
    void ShowStatusNotice(const QString &kind) override;
    void closeMainWindow() override;

    QTimer &Timer3() { return m_timer3; }
    int Timer3Tag() const { return m_timer3Tag; }
    const QAction &Desactiver1() const { return *m_desactiver1; }
    QMenu &PopupMenu1() { return *m_popupMenu1; }
    TForm2 &Form2() { return m_settingsWindows.Form2(); }
    TForm3 *Form3() { return m_form3.get(); }
    TrayIcon &trayIcon() { return m_trayIcon; }
    MailClientLauncher &launcher() { return m_launcher; }
    MailCheck &mailCheck() { return m_mailCheck; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void createMenu();
    void loadPictures();
    void chooseTrayPicture();
    void showSettingsWindow();
    bool noWatchedAccount();

    Desktop &m_desktop;
    SettingsStore &m_store;
    SharedState &m_state;

    QMenu *m_popupMenu1 = nullptr;
    QAction *m_apropos1 = nullptr;
    QAction *m_verifier1 = nullptr;
    QAction *m_reglages1 = nullptr;
    QAction *m_desactiver1 = nullptr;
    QAction *m_quitter1 = nullptr;

    QTimer m_timer3;
    int m_timer3Tag = 0;

    MainPictures m_pictures;
    SettingsWindows m_settingsWindows;
    std::unique_ptr<TForm3> m_form3;
    TrayIcon m_trayIcon;
    NotificationDispatch m_dispatch;
    MailClientLauncher m_launcher;
    MailCheck m_mailCheck;
    CheckSchedule m_schedule;
    bool m_installationIncomplete = false;
    bool m_closing = false;
};
