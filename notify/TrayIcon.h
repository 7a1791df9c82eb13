#pragma once

#include "notify/TrayBadges.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <memory>

class AccountStatus;
class Configuration;
class SettingsStore;
class QMenu;
class QTimer;
struct Desktop;
struct MainPictures;

// The program's icon in the notification area: its picture, its tip and the deactivated
// picture composed on the colour of the area behind it.
class TrayIcon
{
public:
    TrayIcon(Desktop &desktop, SettingsStore &store, const Configuration &configuration,
        const AccountStatus &status, MainPictures &pictures);
    ~TrayIcon();
    TrayIcon(const TrayIcon &) = delete;
    TrayIcon &operator=(const TrayIcon &) = delete;

    // `clientIconMissing`: the other client's program file was not found at start.
    void AddTrayIcon(bool clientIconMissing);
    void RemoveTrayIcon();
    void ModTray(bool deactivated);
    // The picture follows the activation switch just turned: deactivated, the normal picture
    // is kept and the no-entry sign drawn over it on the tray's colour; active again, the kept
    // picture comes back.
    void showActivation(bool deactivated);
    // The deactivated picture drawn again from the kept picture, on the tray's colour now.
    void redrawDeactivated();
    // The failure mark, the tip's failure lines and the count follow the accounts' last checks:
    // the icon is updated when what they call for changed.
    void showAccountStatus();
    // The menu the icon opens on a right click.
    void attachMenu(QMenu &menu);

    // How long to wait for a notification area that starts after us before giving up.
    void setTrayWait(int milliseconds);

    static constexpr int tipLimit = 127;
    // The tip when the icon is added, built from the stored client kind and name.
    static QString addTip(const QString &kind, const QString &name, bool clientIconMissing);
    // The tip on every update, built from the live settings window.
    static QString modTip(int checkedClient, const QString &name, bool deactivated);
    // A 16 x 16 icon whose pixels of the picture's bottom-left colour are transparent.
    static QImage MakeTrayIcon(const QImage &picture);
    static QImage composeDeactivated(
        const QPixmap &normal, const QPixmap &overlay, const QColor &background);
    // The deactivated picture at each larger size the normal picture has, over transparency
    // (a D-Bus tray draws the background itself); `small` is the 16 x 16 one.
    static QIcon deactivatedSizes(const QPixmap &small, const QIcon &normal, const QIcon &overlay);

    // The tray picture with the same artwork at every size a tray may show.
    QIcon sharpIcon(const QPixmap &picture);

private:
    void waitForTray();
    QIcon artworkSizes(const QString &name, const QPixmap &small);

    void composeDeactivatedPicture();

    Desktop &m_desktop;
    SettingsStore &m_store;
    const Configuration &m_configuration;
    const AccountStatus &m_status;
    MainPictures &m_pictures;
    TrayBadges m_badges; // as the icon shows them
    bool m_shownDeactivated = false; // the tip shown says "(désactivé)"
    int m_trayWaitMs = 5000;
    std::unique_ptr<QTimer> m_trayWait;
    QDeadlineTimer m_trayDeadline;
    bool m_removed = false;
    QHash<QString, QIcon> m_artwork;
    QPixmap m_deactivated;
    QIcon m_deactivatedSizes;
};
