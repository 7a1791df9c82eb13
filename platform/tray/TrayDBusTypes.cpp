/*
 * Converts the tray's values to and from QtDBus arguments, and turns a QIcon into the raw ARGB
 * pictures a StatusNotifierItem tray reads; imageOf turns one back into a QImage. Each structure
 * is written and read field by field in one order, which fixes its D-Bus signature, and layout
 * items nest their children as variants, recursively. registerTrayDBusTypes must run before these
 * types cross the bus; both tray objects call it when they are built.
 */
#include "platform/tray/TrayDBusTypes.h"

#include <QDBusMetaType>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

bool booleanProperty(const QVariant &value)
{
    // Only a real boolean true counts: the string "true" or the integer 1 gives false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

IconPixmapList iconPixmaps(const QIcon &icon)
{
    IconPixmapList pixmaps;
    for (const int size : trayIconSizes) {
        // A ratio of 1.0 makes size count in device pixels.
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        // QIcon::pixmap may return less than was asked but never more, so a mismatch means the
        // icon lacks that size.
        if (image.size() != QSize(size, size))
            continue;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // Four bytes per pixel: a 22-pixel picture takes 1936 bytes.
        IconPixmap pixmap { size, size, QByteArray(size * size * 4, Qt::Uninitialized) };
        auto *out = reinterpret_cast<quint32 *>(pixmap.pixels.data());
        // QRgb holds 0xAARRGGBB in host order. Storing it big-endian puts alpha first in memory,
        // so opaque red 0xFFFF0000 becomes the bytes FF FF 00 00 on any machine.
        for (int y = 0; y < size; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < size; ++x)
                *out++ = qToBigEndian<quint32>(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

QImage imageOf(const IconPixmap &pixmap)
{
    // A byte count other than width * height * 4, worked out in qsizetype, gives a null image
    // instead of reading past the buffer.
    if (pixmap.width <= 0 || pixmap.height <= 0
        || pixmap.pixels.size() != qsizetype(pixmap.width) * pixmap.height * 4)
        return {};
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto *in = reinterpret_cast<const quint32 *>(pixmap.pixels.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x)
            line[x] = qFromBigEndian<quint32>(*in++);
    }
    return image;
}

QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &pixmap)
{
    argument.beginStructure();
    // The order here must match operator>>; it gives the (iiay) signature.
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const TrayToolTip &tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TrayToolTip &tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

// The children go as variants, each holding an entry of the same shape.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The array is begun with the variant type, so an empty child list still goes out as av.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // Cleared first so that a reused item keeps no old children.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each variant holds a QDBusArgument, which qdbus_cast decodes with this same operator,
        // one nesting level deeper.
        item.children.append(
            qdbus_cast<DBusMenuLayoutItem>(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerTrayDBusTypes()
{
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<IconPixmapList>();
    qDBusRegisterMetaType<TrayToolTip>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    // Lists are registered under their QList names, as the signal and slot signatures spell them.
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
}
