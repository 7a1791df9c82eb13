#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>

class QMenu;
class QSystemTrayIcon;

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
    void doubleClicked();
    void balloonClicked();
};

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

private:
    QSystemTrayIcon *m_icon;
};
