#pragma once

#include "app/CheckSchedule.h"
#include "app/KnownServers.h"
#include "app/MailCheck.h"
#include "notify/MailClientLauncher.h"
#include "notify/NotificationDispatch.h"
#include "notify/TrayIcon.h"
#include "settings/AccountStatus.h"
#include "settings/Configuration.h"
#include "settings/MainPictures.h"
#include "settings/SettingsClose.h"
#include "settings/SettingsWindows.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class TForm2;
class TForm3;
struct Desktop;

// The hidden main window: owns the configuration and what is known of each account, the tray
// icon and its menu, the mail check and its schedule, the redraw of the deactivated picture and
// the program's other two windows (the popup made by the first notice that needs it), and
// answers what the settings window tells.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    TForm1(Desktop &desktop, SettingsStore &store);
    ~TForm1() override;

    // The settings window, created after the main window.
    TForm2 &createSettingsWindow();

    // True when start-up found no settings file and the program is to end at once.
    bool installationIncomplete() const { return m_installationIncomplete; }
    // True once the main window was closed: the program ends.
    bool closing() const { return m_closing; }

    void ShowNotification(const MailNotice &notice);

    // Menu handlers.
    void Apropos1Click();
    void Verifier1Click();
    void Form2Rglages1Click();
    void Desactiver1Click();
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

    CheckSchedule &schedule() { return m_schedule; }
    MainPictures &pictures() { return m_pictures; }
    const Configuration &configuration() const { return m_configuration; }
    AccountStatus &accountStatus() { return m_accountStatus; }
    KnownServers &knownServers() { return m_knownServers; }
    void Inactif();
    void ModTray();
    void ShowStatusNotice(const QString &kind);
    // Closing the main window ends the program.
    void closeMainWindow();

    QTimer &Timer3() { return m_timer3; }
    int Timer3Tag() const { return m_timer3Tag; }
    const QAction &Desactiver1() const { return *m_desactiver1; }
    QMenu &PopupMenu1() { return *m_popupMenu1; }
    TForm2 &Form2() { return m_settingsWindows.Form2(); }
    // The popup window once a notice has needed it, else null.
    TForm3 *Form3() { return m_form3.get(); }
    TForm3 &popupWindow() { return m_dispatch.popupWindow(); }
    TrayIcon &trayIcon() { return m_trayIcon; }
    MailClientLauncher &launcher() { return m_launcher; }
    MailCheck &mailCheck() { return m_mailCheck; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void createMenu();
    void keepRefreshToken(const QString &replaced, const QString &replacement);
    void loadPictures();
    // True when the other client's program file is missing.
    bool chooseTrayPicture();
    void showSettingsWindow();
    bool noWatchedAccount() const;
    void noticeClicked();

    // What the settings window tells.
    void connectSettingsWindow(TForm2 &window);
    void deactivateForNoWatchedAccount();
    void settingsClosed(SettingsClose close);
    void settingsSaved(bool afterFirstSetup);
    void setTrayPictureFromChoice();
    void refreshTrayAfterSave();
    void finishFirstRun();

    Desktop &m_desktop;
    SettingsStore &m_store;
    Configuration m_configuration;
    AccountStatus m_accountStatus;
    KnownServers m_knownServers;
    // No settings file had a mail client at start: the first save starts the checks.
    bool m_firstRun = false;
    // The settings window was opened from the cannot-activate question, or by first setup.
    bool m_settingsFromPrompt = false;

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
