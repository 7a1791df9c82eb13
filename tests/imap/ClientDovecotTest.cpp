/*
 * Runs imap::Client checks against one real Dovecot server started once for the suite, with four
 * users whose mail and seen flags are set up before any test runs. Most tests call the fixture's
 * check() with an address, a login and, when given, a pin, then read the returned mail::Outcome
 * and the fixture's header holder. Some tests also read the server's flags before and after, to
 * show the client read headers without marking anything. The last test drives the client directly
 * and waits on its finished signal, passing a server history that holds the certificate's
 * fingerprint.
 */
#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "support/DovecotCheckFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// No pin: nothing vouches for the server's self-signed certificate.
const QByteArray NotTrustedByTheUser;

// Builds a minimal message with CRLF line ends, a fixed recipient and date, and a one-line body;
// from and subject go in as raw bytes, so encoded words stay encoded for the client to decode.
QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return "From: " + from + "\r\nTo: mixed@example.org\r\nSubject: " + subject
        + "\r\nDate: Mon, 3 Jun 2024 09:00:00 +0200\r\n\r\nBody\r\n";
}

// Five messages, the first and the fourth read already: three unseen, message 2 the oldest.
QList<QByteArray> mixedMessages()
{
    // The second message's sender and subject are MIME encoded words in two different charsets;
    // the first test expects them decoded.
    return { message("Seen One <one@example.org>", "Read already"),
        message("=?UTF-8?Q?B=C3=A9r=C3=A9nice?= <berenice@example.org>",
            "=?ISO-8859-1?Q?R=E9union_de_lundi?="),
        message("three@example.org", "Third"), message("four@example.org", "Read too"),
        message("five@example.org", "Fifth") };
}

// One Dovecot for the whole program, with IMAP, imaps and STARTTLS on its plain port.
class DovecotImap : public DovecotCheckFixture<imap::Client>
{
protected:
    // Runs once for the whole suite, so every test shares these mailboxes, and a test that changes
    // one (ListsTheUidsOfUnseenMessages) changes it for the tests after it.
    static void SetUpTestSuite()
    {
        Dovecot::Options options;
        options.tls = true;
        options.imap = true;
        // The && chain stops at the first setup step that fails. markSeen takes zero-based
        // indexes, so 0 and 3 mark the first and fourth messages; the quoted user's password holds
        // a quote and a backslash.
        startServer(options, [](Dovecot &dovecot) {
            return dovecot.addUser(u"mixed"_qs, u"pass5"_qs, mixedMessages())
                && dovecot.markSeen(u"mixed"_qs, 0) && dovecot.markSeen(u"mixed"_qs, 3)
                && dovecot.addUser(u"empty"_qs, u"pass0"_qs)
                && dovecot.addUser(u"listed"_qs, u"passL"_qs,
                    { message("a@b.example", "A"), message("b@b.example", "B") })
                && dovecot.addUser(u"quoted"_qs, uR"(q"u\o)"_qs, { message("a@b.example", "Q") });
        });
    }
};

TEST_F(DovecotImap, CountsUnseenAndReadsTheOldestUnseenWithoutMarkingIt)
{
    const QStringList before = server->flags(u"mixed"_qs);
    // One entry per message in delivery order, "S" for seen and empty for unseen; the later tests
    // rely on this starting state.
    ASSERT_EQ(before, (QStringList { u"S"_qs, {}, {}, u"S"_qs, {} }));

    const mail::Outcome outcome = check(server->imapsAddress(), u"mixed"_qs, u"pass5"_qs);

    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.closingFailed) << outcome.closingError.toStdString();
    EXPECT_EQ(outcome.count, 3);
    // Message 2 is the oldest unseen one, so its decoded sender and subject are what the holder
    // must hold.
    EXPECT_EQ(holder.fromName(), u"Bérénice"_qs);
    EXPECT_EQ(holder.fromAddress(), u"berenice@example.org"_qs);
    EXPECT_EQ(holder.subject(), u"Réunion de lundi"_qs);
    // Unchanged flags show that reading the header did not set \Seen on it.
    EXPECT_EQ(server->flags(u"mixed"_qs), before);
}

// The UIDs of the unseen messages, with the UIDVALIDITY they belong to: a message read elsewhere
// leaves the list, a new one joins it with a UID of its own.
TEST_F(DovecotImap, ListsTheUidsOfUnseenMessages)
{
    listMessages = true;
    const mail::Outcome first = check(server->imapsAddress(), u"listed"_qs, u"passL"_qs);
    ASSERT_FALSE(first.failed) << first.error.toStdString();
    EXPECT_TRUE(first.messageIdsRead);
    EXPECT_EQ(first.messageIds.size(), 2);
    EXPECT_FALSE(first.uidValidity.isEmpty());

    // The first unseen message becomes seen and a third is delivered, so the second list should
    // hold the first list's last UID followed by one UID that was never listed.
    ASSERT_TRUE(server->markSeen(u"listed"_qs, 0));
    ASSERT_TRUE(server->deliver(u"listed"_qs, message("c@b.example", "C")));
    const mail::Outcome second = check(server->imapsAddress(), u"listed"_qs, u"passL"_qs);
    ASSERT_FALSE(second.failed) << second.error.toStdString();
    // A stable UIDVALIDITY is what lets the two lists of UIDs be compared at all.
    EXPECT_EQ(second.uidValidity, first.uidValidity);
    ASSERT_EQ(second.messageIds.size(), 2);
    EXPECT_EQ(second.messageIds.first(), first.messageIds.last()) << "the unseen one stays";
    EXPECT_FALSE(first.messageIds.contains(second.messageIds.last())) << "the new one";

    expectNoNamesWithoutAsking(server->imapsAddress(), u"listed"_qs, u"passL"_qs, 2);
}

TEST_F(DovecotImap, PlainAddressUpgradesWithStartTls)
{
    // The plain port, so a count of 3 can only come after the STARTTLS upgrade has succeeded.
    const mail::Outcome outcome = check(server->imapAddress(), u"mixed"_qs, u"pass5"_qs);
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.stlsCompleted);
    EXPECT_EQ(outcome.count, 3);
}

TEST_F(DovecotImap, EmptyMailboxCountsNothing)
{
    const mail::Outcome outcome = check(server->imapsAddress(), u"empty"_qs, u"pass0"_qs);
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.count, 0);
    EXPECT_TRUE(holder.subject().isEmpty());
}

TEST_F(DovecotImap, PasswordWithQuoteAndBackslash)
{
    const mail::Outcome outcome = check(server->imapsAddress(), u"quoted"_qs, uR"(q"u\o)"_qs);
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.count, 1);
}

TEST_F(DovecotImap, WrongPasswordFailsTheAccountButNotTheClosing)
{
    const mail::Outcome outcome = check(server->imapsAddress(), u"mixed"_qs, u"wrong"_qs);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure, mail::Failure::PasswordRefused);
    EXPECT_TRUE(outcome.error.contains(u"AUTHENTICATIONFAILED"_qs)) << outcome.error.toStdString();
    // A refused login still logs out cleanly, so only the account fails, not the closing.
    EXPECT_FALSE(outcome.closingFailed);
}

TEST_F(DovecotImap, UntrustedCertificateFailsBeforeTheLogin)
{
    // With an empty pin, the self-signed certificate is refused before any password goes out.
    const mail::Outcome outcome
        = check(server->imapsAddress(), u"mixed"_qs, u"pass5"_qs, NotTrustedByTheUser);
    EXPECT_EQ(outcome.failure, mail::Failure::CertificateUntrusted);
    ASSERT_TRUE(outcome.certificate);
    // The outcome carries the certificate that was refused, equal to the one the server uses.
    EXPECT_EQ(*outcome.certificate, server->certificate());
}

TEST_F(DovecotImap, PinnedCertificateStandsInForTheSystemsTrust)
{
    QSignalSpy finished(&client, &imap::Client::finished);
    // A history with no earlier STARTTLS but holding the fingerprint of the server's certificate,
    // on the plain port: the pin alone must let the upgrade and the login go through.
    client.check({ server->imapAddress(), u"mixed"_qs, u"pass5"_qs }, holder,
        { false, mail::certificateFingerprint(server->certificate()) });
    ASSERT_TRUE(finished.wait(20000));
    // The outcome is the first argument of the first finished signal.
    const auto outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.stlsCompleted);
    EXPECT_EQ(outcome.count, 3);
}

} // namespace
