#pragma once

#include "platform/tray/TrayIconSizes.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The values a StatusNotifierItem tray and a com.canonical.dbusmenu host exchange with us.

// A boolean property as a peer sent it: one of another type counts as absent (false), however
// it would convert.
bool booleanProperty(const QVariant &value);

// One picture of the icon: width, height and ARGB32 pixels in network byte order.
struct IconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using IconPixmapList = QList<IconPixmap>;

// The icon's pictures at each of those sizes that it really has: a size it could only reach by
// scaling a smaller picture up is left out, so the tray scales from the best one itself.
IconPixmapList iconPixmaps(const QIcon &icon);
QImage imageOf(const IconPixmap &pixmap);

struct TrayToolTip
{
    QString iconName;
    IconPixmapList pixmaps;
    QString title;
    QString description;
};

// A menu entry with its children, as GetLayout sends it: (ia{sv}av).
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// A menu entry's properties, as GetGroupProperties and ItemsPropertiesUpdated send them.
struct DBusMenuItem
{
    int id = 0;
    QVariantMap properties;
};

// Properties a menu entry no longer has: (ias).
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList names;
};

// One event of EventGroup: (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(TrayToolTip)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const TrayToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &argument, TrayToolTip &tip);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &keys);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &keys);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);

// Makes the types above known to QtDBus; safe to call more than once. QtDBus finds the types of
// signal and slot arguments by the names written there: those write the lists out in full.
void registerTrayDBusTypes();
