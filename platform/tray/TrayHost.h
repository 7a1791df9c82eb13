#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class DBusMenuExporter;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// The program's one icon in the desktop's notification area.
class TrayHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the icon; false while no notification area is there (the icon docks once one appears).
    virtual bool add(const QIcon &icon, const QString &tip) = 0;
    virtual bool modify(const QIcon &icon, const QString &tip) = 0;
    virtual bool remove() = 0;
    virtual bool available() const = 0;
    virtual bool balloonsAvailable() const = 0;
    // Title and text are plain text with "\r" line breaks; they show literally.
    virtual void showBalloon(const QString &title, const QString &text, bool warning) = 0;
    virtual QRect geometry() const = 0;
    virtual void setMenu(QMenu *menu) = 0;

Q_SIGNALS:
    // The icon's own action: a double click on an X11 tray, the primary click on a D-Bus tray.
    void doubleClicked();
    // The middle click of a D-Bus tray.
    void secondaryActivated();
    void balloonClicked();
};

// The icon on whichever tray the desktop has, now or later: a D-Bus tray (a StatusNotifier
// watcher with a host on the session bus) gets the program's own StatusNotifierItem and its
// menu over com.canonical.dbusmenu; otherwise, on X11, Qt's icon docks in the XEmbed tray.
// Qt's own tray icon is made only while no D-Bus tray is there, so that Qt, which picks its
// kind of tray once for the whole run, always picks XEmbed.
class SystemTrayHost final : public TrayHost
{
    Q_OBJECT
public:
    // Who draws the balloon: Qt's own window (its labels take plain text), or a desktop
    // notification server reached over D-Bus, whose body may be read as markup.
    enum class BalloonDrawer { QtWindow, NotificationServer };

    explicit SystemTrayHost(QObject *parent = nullptr);
    ~SystemTrayHost() override;

    bool add(const QIcon &icon, const QString &tip) override;
    bool modify(const QIcon &icon, const QString &tip) override;
    bool remove() override;
    bool available() const override;
    bool balloonsAvailable() const override;
    void showBalloon(const QString &title, const QString &text, bool warning) override;
    QRect geometry() const override;
    void setMenu(QMenu *menu) override;

    BalloonDrawer balloonDrawer() const;
    // The balloon's title and body as the drawer needs them to show the characters literally.
    static QString balloonTitle(const QString &title);
    static QString balloonBody(const QString &text, BalloonDrawer drawer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void watcherHostRegistered();
    void watcherHostUnregistered();

private:
    void watchForDBusTray();
    bool dbusTrayPresentNow() const;
    void askWhetherWatcherHasHost();
    void registerWithWatcher(int triesLeft);
    void exportItem();
    void setDBusTray(bool present);
    void dock();
    void makeXEmbedIcon();

    QDBusConnection m_bus;
    StatusNotifierItem *m_item;
    DBusMenuExporter *m_menuExporter = nullptr;
    // Qt's icon, for an X11 tray; made the first time no D-Bus tray is there.
    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QIcon m_picture;
    QString m_tip;
    QString m_serviceName;
    bool m_shown = false;
    bool m_exported = false;
    bool m_dbusTray = false;
};
