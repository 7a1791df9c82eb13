#pragma once

#include "platform/tray/TrayDBusTypes.h"

#include <QDBusContext>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

// The program's menu offered to a D-Bus tray over com.canonical.dbusmenu. Entry 0 is the menu
// itself and entry n (from 1) its n-th action; the tray draws the menu and sends back clicks.
class DBusMenuExporter final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)
public:
    explicit DBusMenuExporter(QMenu &menu, QObject *parent = nullptr);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // The entry and, down to the given depth (-1: all), its children, with the named
    // properties (all when none are named).
    DBusMenuLayoutItem layout(int id, int depth, const QStringList &names) const;
    // The entry's properties; nullopt for an entry the menu does not have.
    std::optional<QVariantMap> properties(int id, const QStringList &names) const;
    // A menu caption as a dbusmenu label: "_" marks the access key there, "&" in Qt.
    static QString label(const QString &caption);

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
        DBusMenuLayoutItem &layout);
    QList<DBusMenuItem> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const QList<DBusMenuEvent> &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(
        const QList<DBusMenuItem> &updatedProps, const QList<DBusMenuItemKeys> &removedProps);
    void LayoutUpdated(uint revision, int parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *action(int id) const;
    int idOf(const QAction *action) const;
    bool handleEvent(int id, const QString &eventId);
    void refuse(const QString &why) const;
    void watchActions();

    QPointer<QMenu> m_menu;
    uint m_revision = 1;
};
