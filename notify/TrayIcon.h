#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <memory>

class MainWindowLink;
class SettingsStore;
class SettingsWindows;
class QMenu;
class QTimer;
struct Desktop;
struct SharedState;

// The program's icon in the notification area: its picture, its tip and the deactivated
// picture composed on the colour of the area behind it.
class TrayIcon
{
public:
    TrayIcon(Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main,
        SettingsWindows &windows);
    ~TrayIcon();
    TrayIcon(const TrayIcon &) = delete;
    TrayIcon &operator=(const TrayIcon &) = delete;

    void AddTrayIcon();
    void RemoveTrayIcon();
    void ModTray();
    void Inactif();
    // The menu the icon opens on a right click.
    void attachMenu(QMenu &menu);

    // How long to wait for a notification area that starts after us before giving up.
    void setTrayWait(int milliseconds);
    bool removed() const { return m_removed; }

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
    int checkedClient() const;
    QIcon artworkSizes(const QString &name, const QPixmap &small);

    Desktop &m_desktop;
    SettingsStore &m_store;
    SharedState &m_state;
    MainWindowLink &m_main;
    SettingsWindows &m_windows;
    int m_trayWaitMs = 5000;
    std::unique_ptr<QTimer> m_trayWait;
    QDeadlineTimer m_trayDeadline;
    bool m_removed = false;
    QHash<QString, QIcon> m_artwork;
    QPixmap m_deactivated;
    QIcon m_deactivatedSizes;
};
