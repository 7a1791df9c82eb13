// Reads the IconPixmap property of a StatusNotifierItem on the session bus and saves each
// picture as <folder>/<width>.png, printing the widths; exits non-zero when it cannot.
#include "platform/tray/TrayDBusTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: sni_icon_pixmaps <bus name> <folder>\n");
        return 2;
    }
    // The pixmap list's D-Bus types must be registered before qdbus_cast can decode them.
    registerTrayDBusTypes();
    QDBusMessage get
        = QDBusMessage::createMethodCall(arguments.at(1), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    // A blocking call on the session bus, given up after ten seconds.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    // An error reply, or one without arguments, ends with exit code 1 and the error text.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    // Get returns the property wrapped in a variant; unwrapped, it is a QDBusArgument that
    // qdbus_cast turns into the pixmap list.
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    const auto pixmaps = qdbus_cast<IconPixmapList>(value.value<QDBusArgument>());
    QDir().mkpath(arguments.at(2));
    for (const IconPixmap &pixmap : pixmaps) {
        const QImage image = imageOf(pixmap);
        // The first picture that cannot be converted or saved ends the run with exit code 1;
        // pictures saved before it remain.
        if (image.isNull()
            || !image.save(
                QDir(arguments.at(2)).filePath(QStringLiteral("%1.png").arg(pixmap.width))))
            return 1;
        std::printf("%d\n", pixmap.width);
    }
    return 0;
}
