// What the tray host hands to each kind of balloon so that outside text shows literally.
#include "notify/NotificationDispatch.h"
#include "platform/TextBreaks.h"
#include "platform/tray/TrayHost.h"

#include <gtest/gtest.h>

namespace {

using Drawer = SystemTrayHost::BalloonDrawer;

// Markup, an entity and an image reference together, so that one case shows every character the
// notification server must escape.
const QString hostile = QStringLiteral("<b>x</b> & <img src=\"file:///etc/passwd\">");

// One outside text, with the exact string each drawer is expected to receive for it.
struct BodyCase
{
    const char *name;
    QString text;
    QString forQtWindow;
    QString forNotificationServer;
};

// The Qt window gets the text unchanged except for line breaks: "\r" and "\r\n" both become "\n".
// The notification server also gets &, < and > as entities, while quotes stay as they are. An
// entity already in the text is escaped again ("&amp;" becomes "&amp;amp;"), so it still shows as
// written.
const BodyCase bodyCases[] = {
    { "markup and entities", hostile + QStringLiteral(" &amp;"), hostile + QStringLiteral(" &amp;"),
        QStringLiteral(
            "&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=\"file:///etc/passwd\"&gt; &amp;amp;") },
    { "the program's line breaks", QStringLiteral("De : a\rSujet : b\r\nc\nd"),
        QStringLiteral("De : a\nSujet : b\nc\nd"), QStringLiteral("De : a\nSujet : b\nc\nd") },
    { "accents and quotes", QStringLiteral("Prêt à l'emploi \"oui\""),
        QStringLiteral("Prêt à l'emploi \"oui\""), QStringLiteral("Prêt à l'emploi \"oui\"") },
};

} // namespace

TEST(BalloonText, BodyShowsTheCharactersLiterallyOnEitherDrawer)
{
    for (const BodyCase &c : bodyCases) {
        // Names the failing case, since all the cases share one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemTrayHost::balloonBody(c.text, Drawer::QtWindow), c.forQtWindow);
        EXPECT_EQ(SystemTrayHost::balloonBody(c.text, Drawer::NotificationServer),
            c.forNotificationServer);
    }
}

// A notification's summary is plain text for every server: escaping it would show entities.
TEST(BalloonText, TitleKeepsItsCharactersAndGetsLineBreaks)
{
    // The title is not escaped for either drawer; only "\r" becomes "\n".
    EXPECT_EQ(
        SystemTrayHost::balloonTitle(QStringLiteral("A & <b>\rB")), QStringLiteral("A & <b>\nB"));
}

TEST(BalloonText, CutsCountCharactersAndNeverSplitOne)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case
    {
        QString text;
        int limit;
        QString expected;
    };
    // The limit counts characters, not UTF-16 units. With 254 letters, the face and "b" under a
    // limit of 255, the result keeps the face whole: 255 characters but 256 units. A limit of 1 on
    // two faces still returns one whole face, and an empty text stays empty.
    const Case cases[] = {
        { QString(300, u'a'), 255, QString(255, u'a') },
        { QString(10, u'a'), 255, QString(10, u'a') },
        { QString(254, u'a') + face + u'b', 255, QString(254, u'a') + face },
        { QString(62, u'a') + face + face, 63, QString(62, u'a') + face },
        { face + face, 1, face },
        { QString(), 63, QString() },
    };
    for (const Case &c : cases) {
        // The texts are long, so only their size is traced.
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(leftCharacters(c.text, c.limit), c.expected);
    }
}
