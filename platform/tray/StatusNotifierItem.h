#pragma once

#include "platform/tray/TrayDBusTypes.h"

#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QPoint>

#include <optional>

// The program's icon as a D-Bus tray sees it (org.kde.StatusNotifierItem): a picture at several
// sizes, a tip, and the clicks the tray sends back. Its status never asks for attention: a
// notice shows as a notice, the icon stays the program's own.
class StatusNotifierItem final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noIconName CONSTANT)
    Q_PROPERTY(IconPixmapList OverlayIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ noIconName CONSTANT)
    Q_PROPERTY(IconPixmapList AttentionIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionMovieName READ noIconName CONSTANT)
    Q_PROPERTY(TrayToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menu CONSTANT)
public:
    static constexpr const char *objectPath = "/StatusNotifierItem";
    static constexpr const char *menuPath = "/MenuBar";

    explicit StatusNotifierItem(QObject *parent = nullptr);

    void setIcon(const QIcon &icon);
    // The tip as the program composes it; its first line is the tip's title.
    void setToolTip(const QString &tip);

    QString category() const { return QStringLiteral("Communications"); }
    QString id() const { return QStringLiteral("tarvemo"); }
    QString title() const { return QStringLiteral("Tarvemo"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // The theme's name for the picture, when the picture comes from the icon theme.
    QString iconName() const { return m_icon.name(); }
    IconPixmapList iconPixmap() const;
    QString noIconName() const { return {}; }
    IconPixmapList noPixmaps() const { return {}; }
    TrayToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QLatin1String(menuPath)); }

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

Q_SIGNALS:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString &status);

    // What the clicks mean to the program (not sent on the bus); each comes from the event
    // loop, after the tray's call has its answer, since the program may answer with a modal
    // dialog.
    void activated();
    void secondaryActivated();
    void contextMenuRequested(const QPoint &where);

private:
    QIcon m_icon;
    mutable std::optional<IconPixmapList> m_pixmaps;
    QString m_tip;
};
