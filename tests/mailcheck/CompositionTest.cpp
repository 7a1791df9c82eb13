/*
 * Tests composeNotification, which turns up to three account results and the origin of a check
 * into a notice title, a text, a failure code, a total and a show flag, and notificationField,
 * which cuts a sender or subject field for display. Lines in the text are separated by "\r". Each
 * case table is checked field by field, with the case description streamed into any failure.
 */
#include "app/MailComposition.h"

#include <QList>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Ends every text that reports mail. Its last word is the client name given to
// composeNotification.
const QString invitation = QStringLiteral("Cliquez sur cette bulle pour\rouvrir Courrier");

// An account result with its first field true, which the cases treat as a checked account. Sender
// and subject are fixed, so the single-message texts can be predicted.
AccountResult watched(const QString &title, int count, bool failed = false)
{
    return { true, count, failed, title, QStringLiteral("Alice"), QStringLiteral("Bonjour") };
}

struct Case
{
    const char *what;
    std::array<AccountResult, 3> accounts;
    CheckOrigin origin;
    QString title;
    QString text;
    int checkFailure;
    qint64 total;
    bool show;
};

} // namespace

TEST(Composition, RulesInOrder)
{
    // A default result, as for an account that was not checked. It adds no line to the text.
    const AccountResult none;
    // Appended after the invitation when some accounts failed, followed by each failed title and
    // "\r".
    const QString failureParagraph = QStringLiteral(
        "\r\r...mais vous devez vérifier les\rparamètres pour le(s) compte(s) :\r");
    // The failure code is 0 when no account failed, 1 when every checked account failed, and 2
    // when only some did. The failure paragraph appears only with code 2. With nothing waiting, a
    // notice is shown only by hand, unless a failure must be told. One message gives its sender,
    // account title and subject. Several messages on one account give a summary. Mail on two
    // accounts lists every checked account, zeros included.
    const QList<Case> cases {
        { "by hand, nothing waiting", { watched("Perso", 0), none, none }, CheckOrigin::ByHand,
            QStringLiteral("Vous n'avez rien reçu"), QStringLiteral("Aucun email n'est disponible"),
            0, 0, true },
        { "periodic, nothing waiting", { watched("Perso", 0), none, none }, CheckOrigin::Periodic,
            {}, {}, 0, 0, false },
        { "one message on account 2", { watched("Perso", 0), watched("Travail", 1), none },
            CheckOrigin::Periodic, QStringLiteral("Vous avez 1 message"),
            QStringLiteral("De : Alice\rPour : Travail\rSujet : Bonjour\r\r") + invitation, 0, 1,
            true },
        { "three on account 1 only", { watched("Perso", 3), watched("Travail", 0), none },
            CheckOrigin::Periodic, QStringLiteral("Vous avez 3 messages"),
            QStringLiteral("Plusieurs emails sont disponibles\rpour Perso\r\r") + invitation, 0, 3,
            true },
        { "two accounts with mail",
            { watched("Perso", 2), watched("Travail", 1), watched("Club", 0) }, CheckOrigin::ByHand,
            QStringLiteral("Vous avez 3 messages"),
            QStringLiteral("Perso : 2 message(s)\rTravail : 1 message(s)\rClub : 0 message(s)\r\r")
                + invitation,
            0, 3, true },
        { "unattempted account gives no line", { watched("Perso", 4), none, watched("Club", 12) },
            CheckOrigin::Periodic, QStringLiteral("Vous avez 16 messages"),
            QStringLiteral("Perso : 4 message(s)\rClub : 12 message(s)\r\r") + invitation, 0, 16,
            true },
        { "one failed, mail on the other",
            { watched("Perso", 0, true), watched("Travail", 1), none }, CheckOrigin::Periodic,
            QStringLiteral("Vous avez 1 message"),
            QStringLiteral("De : Alice\rPour : Travail\rSujet : Bonjour\r\r") + invitation
                + failureParagraph + QStringLiteral("Perso\r"),
            2, 1, true },
        { "one failed, nothing waiting, periodic",
            { watched("Perso", 0, true), watched("Travail", 0), none }, CheckOrigin::Periodic, {},
            failureParagraph + QStringLiteral("Perso\r"), 2, 0, true },
        { "all failed", { watched("Perso", 0, true), none, watched("Club", 0, true) },
            CheckOrigin::Periodic, {}, {}, 1, 0, true },
        { "failed after the count", { watched("Perso", 2, true), none, none },
            CheckOrigin::Periodic, QStringLiteral("Vous avez 2 messages"),
            QStringLiteral("Plusieurs emails sont disponibles\rpour Perso\r\r") + invitation, 1, 2,
            true },
        { "by hand, nothing watched", { none, none, none }, CheckOrigin::ByHand,
            QStringLiteral("Vous n'avez rien reçu"), QStringLiteral("Aucun email n'est disponible"),
            0, 0, true },
    };
    for (const Case &c : cases) {
        const MailComposition result
            = composeNotification(c.accounts, QStringLiteral("Courrier"), c.origin);
        EXPECT_EQ(result.title, c.title) << c.what;
        EXPECT_EQ(result.text, c.text) << c.what;
        EXPECT_EQ(result.checkFailure, c.checkFailure) << c.what;
        EXPECT_EQ(result.total, c.total) << c.what;
        EXPECT_EQ(result.show, c.show) << c.what;
    }
}

TEST(Composition, TotalsBeyondTheRangeOfOneCount)
{
    // Each count is INT_MAX, so the total of 3 × 2147483647 = 6442450941 exceeds int. It must be
    // summed and written into the title as a 64-bit number.
    const int most = std::numeric_limits<int>::max();
    const MailComposition result = composeNotification(
        { watched("A", most), watched("B", most), watched("C", most) }, {}, CheckOrigin::Periodic);
    EXPECT_EQ(result.total, 3LL * most);
    EXPECT_EQ(result.title, QStringLiteral("Vous avez %1 messages").arg(3LL * most));
}

TEST(Composition, FieldsAreCutToTwentyFiveCharacters)
{
    // Fields of 25 characters or fewer are kept, and an empty one reads "(vide)". A field of 26
    // becomes its first 22 characters plus "...", 25 in all. Characters are counted as code
    // points: 21 "a" followed by 5 emoji is 26 characters, so it becomes 21 "a", one emoji and
    // "...". Twenty-five emoji, which take 50 UTF-16 units, are kept whole.
    const QList<std::pair<QString, QString>> cases {
        { QString(), QStringLiteral("(vide)") },
        { QStringLiteral("Alice"), QStringLiteral("Alice") },
        { QString(25, u'x'), QString(25, u'x') },
        { QString(26, u'x'), QString(22, u'x') + QStringLiteral("...") },
        { QStringLiteral("Bérénice Castellane-Dubois de Laroche"),
            QStringLiteral("Bérénice Castellane-Du...") },
        // Characters outside the basic plane count once and are never split.
        { QString(21, u'a') + QStringLiteral("😀😀😀😀😀"), QString(21, u'a') + QStringLiteral("😀...") },
        { QStringLiteral("😀").repeated(25), QStringLiteral("😀").repeated(25) },
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(notificationField(text), shown) << qPrintable(text);
}
