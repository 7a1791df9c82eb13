/*
 * Tests the tray's D-Bus side: how icons become the bus's ARGB pictures and back, how the
 * watcher's property is read, DBusMenuExporter's labels and exported menu, and
 * StatusNotifierItem's tip and icon. The MenuOverBus fixture exports a five-entry QMenu on one
 * connection of a private bus. It calls the menu from a second connection named host, as a tray
 * would, and each call blocks while events keep running.
 */
#include "platform/tray/DBusMenuExporter.h"
#include "platform/tray/StatusNotifierItem.h"
#include "platform/tray/TrayDBusTypes.h"
#include "platform/ui/Artwork.h"
#include "support/PrivateBus.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds an icon with one filled square pixmap per listed side. An empty list gives an empty icon,
// which the last case of the first test relies on.
QIcon iconOfSizes(const QList<int> &sizes, QColor colour = Qt::blue)
{
    QIcon icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(colour);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Lists the sent widths in order and checks along the way that each picture is square with four
// bytes per pixel; for example, a 16 px picture must hold 1024 bytes.
QList<int> widths(const IconPixmapList &pixmaps)
{
    QList<int> sizes;
    for (const IconPixmap &pixmap : pixmaps) {
        EXPECT_EQ(pixmap.width, pixmap.height);
        EXPECT_EQ(pixmap.pixels.size(), pixmap.width * pixmap.height * 4);
        sizes << pixmap.width;
    }
    return sizes;
}

TEST(IconPixmaps, KeepOnlySizesTheIconHasOrReachesByScalingDown)
{
    struct Case
    {
        QList<int> drawn;
        QList<int> sent;
    };
    // Each case pairs the sides drawn with the sides expected on the bus. From 16 and 32, the 22
    // and 24 sizes come from scaling 32 down, never from scaling 16 up. A lone 256 px picture
    // gives every size up to 128 and no 256.
    const QList<Case> cases {
        { { 16 }, { 16 } },
        { { 16, 32 }, { 16, 22, 24, 32 } },
        { { 16, 22, 24, 32, 48, 64, 128 }, { 16, 22, 24, 32, 48, 64, 128 } },
        { { 256 }, { 16, 22, 24, 32, 48, 64, 128 } },
        { {}, {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(widths(iconPixmaps(iconOfSizes(c.drawn))), c.sent) << c.drawn.size();
}

TEST(IconPixmaps, AreArgbInNetworkByteOrderAndReadBack)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Two corner pixels with distinct channels make the byte order visible, while every other
    // pixel stays fully transparent.
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xff));
    image.setPixel(15, 15, qRgba(0xff, 0x00, 0x80, 0xff));
    const IconPixmapList pixmaps = iconPixmaps(QIcon(QPixmap::fromImage(image)));
    ASSERT_EQ(pixmaps.size(), 1);
    const QByteArray &bytes = pixmaps.first().pixels;
    // Alpha, red, green, blue, whatever the machine's own order.
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("ff112233"));
    // The second group of four bytes is pixel (1,0), which is transparent, so it must be all
    // zeros.
    EXPECT_EQ(bytes.mid(4, 4), QByteArray::fromHex("00000000"));
    // The last four bytes are pixel (15,15): alpha 0xff, then red 0xff, green 0x00 and blue 0x80.
    EXPECT_EQ(bytes.right(4), QByteArray::fromHex("ffff0080"));
    // Reading the bytes back must rebuild exactly the image that was sent.
    EXPECT_EQ(imageOf(pixmaps.first()), image);
    // Ten bytes cannot hold 16 by 16 four-byte pixels, which need 1024, and the test expects a
    // null image.
    EXPECT_TRUE(imageOf({ 16, 16, QByteArray(10, 0) }).isNull());
}

// A watcher that answers IsStatusNotifierHostRegistered with another type does not hide the
// X11 icon, whatever its value would convert to.
TEST(WatcherProperty, OfAnotherTypeCountsAsAbsent)
{
    const struct
    {
        const char *what;
        QVariant value;
        bool counts;
    } cases[] {
        { "true", QVariant(true), true },
        { "false", QVariant(false), false },
        { "the string true", QVariant(QStringLiteral("true")), false },
        { "the number 1", QVariant(1), false },
        { "a byte 1", QVariant::fromValue<uchar>(1), false },
        { "nothing", QVariant(), false },
    };
    // Only a genuine bool true counts. A string, an int, a uchar or an empty variant all count as
    // false.
    for (const auto &c : cases)
        EXPECT_EQ(booleanProperty(c.value), c.counts) << c.what;
}

TEST(DBusMenuLabel, TurnsQtAccessKeysIntoDBusMenuOnes)
{
    // Qt marks an access key with & and escapes a literal & as &&, while the expected dbusmenu
    // labels use _ and escape a literal _ as __. A trailing lone & stays as it is.
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("Vérifier..."), QStringLiteral("Vérifier...") },
        { QStringLiteral("&Oui"), QStringLiteral("_Oui") },
        { QStringLiteral("mon_courrier"), QStringLiteral("mon__courrier") },
        { QStringLiteral("A && B"), QStringLiteral("A & B") },
        { QStringLiteral("fin&"), QStringLiteral("fin&") },
    };
    for (const auto &[caption, label] : cases)
        EXPECT_EQ(DBusMenuExporter::label(caption), label) << caption.toStdString();
}

TEST(StatusNotifierItemTip, FirstLineIsTheTitleAndTheRestPlainText)
{
    StatusNotifierItem item;
    // \r separates the tip's lines. The first becomes the title, and the rest join with \n as the
    // description, with &, < and > turned into entities.
    item.setToolTip(QStringLiteral("Tarvemo pour\rA&B <i>x</i>\r(désactivé)"));
    const TrayToolTip tip = item.toolTip();
    EXPECT_EQ(tip.title, QStringLiteral("Tarvemo pour"));
    EXPECT_EQ(tip.description, QStringLiteral("A&amp;B &lt;i&gt;x&lt;/i&gt;\n(désactivé)"));
    // A single line gives a title and an empty description.
    item.setToolTip(QStringLiteral("Tarvemo"));
    EXPECT_EQ(item.toolTip().title, QStringLiteral("Tarvemo"));
    EXPECT_TRUE(item.toolTip().description.isEmpty());
}

TEST(StatusNotifierItemIcon, NamesThemeIconsAndSendsEverySize)
{
    StatusNotifierItem item;
    QSignalSpy newIcon(&item, &StatusNotifierItem::NewIcon);
    // Sides 16, 32 and 64 reach the bus as 16, 22, 24, 32, 48 and 64: the in-between sizes are
    // scaled down from larger ones, and nothing goes above 64.
    item.setIcon(iconOfSizes({ 16, 32, 64 }));
    // One setIcon announces exactly one NewIcon.
    EXPECT_EQ(newIcon.size(), 1);
    // An icon without a theme name is sent only as pixmaps.
    EXPECT_TRUE(item.iconName().isEmpty());
    EXPECT_EQ(widths(item.iconPixmap()), (QList<int> { 16, 22, 24, 32, 48, 64 }));
    EXPECT_TRUE(item.toolTip().pixmaps.isEmpty()) << "the tip repeats the pictures";
    // Never a request for attention: the tray keeps showing the program's own picture.
    EXPECT_EQ(item.status(), QStringLiteral("Active"));
    EXPECT_TRUE(item.noIconName().isEmpty());
    EXPECT_FALSE(item.itemIsMenu());
}

// An X notification area never reads the item's pictures: they are drawn for the first tray
// that does, from the icon given last.
TEST(StatusNotifierItemIcon, DrawsItsPicturesWhenATrayFirstReadsThem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pattern = folder.filePath(QStringLiteral("picture-%1.png"));
    for (const int side : { 22, 32 }) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(pattern.arg(side), "PNG"));
    }
    QPixmap small(16, 16);
    small.fill(Qt::red);
    const int sides[] = { 16, 22, 32 };
    StatusNotifierItem item;
    // ownArtworkSizes gets the 16 px pixmap in hand and a file pattern from which it reads the 22
    // and 32 px pictures.
    item.setIcon(ownArtworkSizes(small, pattern, sides));
    // Gone before any tray asked: the 32 px picture, and the 24 px one scaled from it, are
    // never sent.
    ASSERT_TRUE(QFile::remove(pattern.arg(32)));
    EXPECT_EQ(widths(item.iconPixmap()), (QList<int> { 16, 22 }));

    // A new icon replaces the earlier pictures entirely, so the widths now follow its own sides.
    item.setIcon(iconOfSizes({ 16, 32 }));
    EXPECT_EQ(widths(item.iconPixmap()), (QList<int> { 16, 22, 24, 32 }));
}

// A private session bus: the menu is exported on one connection and read from another, as a
// tray host reads it.
class MenuOverBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PrivateBus reports a start-up failure as text, and an empty text means the bus can be
        // used.
        ASSERT_TRUE(bus.error().isEmpty()) << qPrintable(bus.error());
        QDBusConnection program = bus.connect(QStringLiteral("program"));
        QDBusConnection host = bus.connect(QStringLiteral("host"));
        ASSERT_TRUE(program.isConnected() && host.isConnected());

        // The tests expect ids 1 to 5 in the order of adding, so 4 is Désactiver and 5 is Quitter.
        for (const char *caption :
            { "A propos", "Vérifier...", "Réglages", "Désactiver", "Quitter" })
            actions << menu.addAction(QString::fromUtf8(caption));
        // Only Désactiver is checkable, so it alone should carry toggle-type.
        actions[3]->setCheckable(true);
        exporter = std::make_unique<DBusMenuExporter>(menu);
        // Exporting every slot, signal and property at /MenuBar makes the exporter's methods
        // callable over the bus.
        ASSERT_TRUE(program.registerObject(QStringLiteral("/MenuBar"), exporter.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                | QDBusConnection::ExportAllProperties));
        // The host sends its calls to the unique name of the program's connection.
        service = program.baseService();
    }

    void TearDown() override { exporter.reset(); }

    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        // BlockWithGui keeps processing events while it waits, so the exporter on this same thread
        // can answer. The wait is capped at 10 s.
        return QDBusConnection(QStringLiteral("host")).call(message, QDBus::BlockWithGui, 10000);
    }

    PrivateBus bus;
    QMenu menu;
    QList<QAction *> actions;
    std::unique_ptr<DBusMenuExporter> exporter;
    QString service;
};

TEST_F(MenuOverBus, LayoutHasTheFiveEntriesInOrder)
{
    // The arguments are parent id 0, depth -1 for the whole tree, and an empty property list,
    // which the test expects to return every property.
    const QDBusMessage reply = call(QStringLiteral("GetLayout"), { 0, -1, QStringList() });
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 2);
    // The reply is a revision number followed by the root item, which holds an id, its properties
    // and its children as variants.
    EXPECT_EQ(reply.signature(), QStringLiteral("u(ia{sv}av)"));
    const auto layout = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1));
    EXPECT_EQ(layout.id, 0);
    EXPECT_EQ(layout.properties.value(QStringLiteral("children-display")).toString(),
        QStringLiteral("submenu"));
    QStringList labels;
    QList<int> ids;
    for (const DBusMenuLayoutItem &child : layout.children) {
        labels << child.properties.value(QStringLiteral("label")).toString();
        ids << child.id;
        EXPECT_TRUE(child.children.isEmpty());
    }
    EXPECT_EQ(labels,
        (QStringList { QStringLiteral("A propos"), QStringLiteral("Vérifier..."),
            QStringLiteral("Réglages"), QStringLiteral("Désactiver"), QStringLiteral("Quitter") }));
    EXPECT_EQ(ids, (QList<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(layout.children[3].properties.value(QStringLiteral("toggle-type")).toString(),
        QStringLiteral("checkmark"));
    EXPECT_FALSE(layout.children[0].properties.contains(QStringLiteral("toggle-type")));

    // Depth 0 is the entry alone; named properties are the only ones sent.
    const QDBusMessage shallow
        = call(QStringLiteral("GetLayout"), { 0, 0, QStringList { QStringLiteral("label") } });
    const auto root = qdbus_cast<DBusMenuLayoutItem>(shallow.arguments().at(1));
    EXPECT_TRUE(root.children.isEmpty());
    EXPECT_TRUE(root.properties.isEmpty());
}

TEST_F(MenuOverBus, ClickRunsTheEntry)
{
    QSignalSpy quit(actions[4], &QAction::triggered);
    // An Event carries the entry id, the event name, a data variant and a timestamp; id 5 is
    // Quitter.
    const QDBusMessage reply = call(QStringLiteral("Event"),
        { 5, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The trigger may come before the reply or later through the event loop, so the spy waits up
    // to 5 s only if it has not arrived yet.
    EXPECT_TRUE(quit.size() == 1 || quit.wait(5000));
    EXPECT_EQ(quit.size(), 1);

    QSignalSpy about(actions[0], &QAction::triggered);
    actions[0]->setEnabled(false);
    call(QStringLiteral("Event"),
        { 1, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    // Nothing can be awaited for an entry that must not run, so a fixed 100 ms pause gives a
    // wrongly delivered trigger time to appear.
    QTest::qWait(100);
    EXPECT_TRUE(about.isEmpty()) << "a disabled entry ran";

    // Id 9 matches no entry and must come back as a D-Bus error.
    const QDBusMessage unknown = call(QStringLiteral("Event"),
        { 9, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
}

TEST_F(MenuOverBus, TickChangeIsAnnouncedAndRead)
{
    QSignalSpy updated(exporter.get(), &DBusMenuExporter::ItemsPropertiesUpdated);
    actions[3]->setChecked(true);
    // The announcement is expected within setChecked itself, naming only entry 4 with toggle-state
    // 1.
    ASSERT_EQ(updated.size(), 1);
    const auto items = updated.first().at(0).value<QList<DBusMenuItem>>();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id, 4);
    EXPECT_EQ(items.first().properties.value(QStringLiteral("toggle-state")).toInt(), 1);

    // Id 7 matches no entry, and the reply must leave it out rather than answer it with empty
    // properties.
    const QDBusMessage reply = call(QStringLiteral("GetGroupProperties"),
        { QVariant::fromValue(QList<int> { 4, 7 }),
            QStringList { QStringLiteral("toggle-state") } });
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const auto read = qdbus_cast<QList<DBusMenuItem>>(reply.arguments().at(0));
    ASSERT_EQ(read.size(), 1) << "an unknown entry was answered";
    EXPECT_EQ(read.first().properties, (QVariantMap { { QStringLiteral("toggle-state"), 1 } }));

    // GetProperty answers one property wrapped in a variant, and an unknown property name is an
    // error.
    const QDBusMessage label = call(QStringLiteral("GetProperty"), { 2, QStringLiteral("label") });
    EXPECT_EQ(label.arguments().value(0).value<QDBusVariant>().variant().toString(),
        QStringLiteral("Vérifier..."));
    EXPECT_EQ(call(QStringLiteral("GetProperty"), { 2, QStringLiteral("nothing") }).type(),
        QDBusMessage::ErrorMessage);
}

TEST_F(MenuOverBus, AboutToShowAnnouncesTheMenu)
{
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    // AboutToShow on the root, id 0, must emit the QMenu's aboutToShow and answer false.
    const QDBusMessage reply = call(QStringLiteral("AboutToShow"), { 0 });
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(reply.arguments().value(0).toBool());
    EXPECT_EQ(shown.size(), 1);
    const QDBusMessage group
        = call(QStringLiteral("AboutToShowGroup"), { QVariant::fromValue(QList<int> { 0, 3, 8 }) });
    ASSERT_EQ(group.arguments().size(), 2);
    EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments().at(1)), (QList<int> { 8 }));
}

} // namespace
