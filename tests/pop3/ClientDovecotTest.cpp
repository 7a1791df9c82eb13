#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/DovecotCheckFixture.h"
#include "support/RecordingRelay.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The display name that the first message's Q-encoded From header must decode to.
const QString LongName = u"Bérénice Castellane-Dubois de Laroche"_qs;
// No pin: nothing vouches for the server's self-signed certificate.
const QByteArray NotTrustedByTheUser;

// Message 1 has encoded-word From and Subject headers in two charsets, and a body line starting
// with a dot. Messages 2 to 5 are plain.
QList<QByteArray> fiveMessages()
{
    QList<QByteArray> messages;
    messages.append("From: =?UTF-8?Q?B=C3=A9r=C3=A9nice_Castellane-Dubois_de_Laroche?= "
                    "<berenice@example.org>\r\n"
                    "To: five@example.org\r\n"
                    "Subject: =?ISO-8859-1?Q?R=E9union_de_lundi?=\r\n"
                    "Date: Mon, 3 Jun 2024 09:00:00 +0200\r\n"
                    "\r\n"
                    "Body of message 1\r\n.hidden line\r\n");
    for (int i = 2; i <= 5; ++i)
        messages.append(QStringLiteral(
            "From: Other %1 <other%1@example.org>\r\nSubject: Message %1\r\n\r\nBody %1\r\n")
                            .arg(i)
                            .toUtf8());
    return messages;
}

// One Dovecot for the whole program: it takes a second or two to start and stop.
class DovecotCheck : public DovecotCheckFixture<pop3::Client>
{
protected:
    static void SetUpTestSuite()
    {
        // The users are added in a chain of &&, so the lambda returns false at the first user that
        // cannot be added.
        startServer(Dovecot::Options { true, false }, [](Dovecot &dovecot) {
            return dovecot.addUser(u"five"_qs, u"pass5"_qs, fiveMessages())
                && dovecot.addUser(u"empty"_qs, u"pass0"_qs)
                && dovecot.addUser(u"listed"_qs, u"passL"_qs, fiveMessages())
                && dovecot.addUser(u"bare"_qs, u"pass1"_qs,
                    { "From: bare@example.org\r\nSubject:\r\n\r\nHi\r\n" });
        });
    }
};

TEST_F(DovecotCheck, MailboxWithFiveMessagesGivesTheHeaderOfTheFirst)
{
    // Two rounds on the same client and holder: a check leaves the mailbox as it was, so the
    // second round sees the same count and header.
    for (int round = 0; round < 2; ++round) {
        const mail::Outcome outcome = check(server->address(), u"five"_qs, u"pass5"_qs);
        EXPECT_FALSE(outcome.failed) << outcome.error.toStdString() << server->log().toStdString();
        EXPECT_FALSE(outcome.closingFailed) << outcome.closingError.toStdString();
        EXPECT_EQ(outcome.count, 5) << "round " << round;
        EXPECT_EQ(holder.fromName(), LongName);
        EXPECT_EQ(holder.fromAddress(), u"berenice@example.org"_qs);
        EXPECT_EQ(holder.subject(), u"Réunion de lundi"_qs);
    }
}

// UIDL names each message for good: the same names at every check, one more for a delivery,
// and the header read is still message 1's.
TEST_F(DovecotCheck, ListsTheUniqueIdsOfTheMessages)
{
    listMessages = true;
    const mail::Outcome first = check(server->address(), u"listed"_qs, u"passL"_qs);
    ASSERT_FALSE(first.failed) << first.error.toStdString();
    EXPECT_TRUE(first.messageIdsRead);
    ASSERT_EQ(first.messageIds.size(), 5);
    // Turning the ids into a set shows all five are distinct.
    EXPECT_EQ(QSet<QByteArray>(first.messageIds.cbegin(), first.messageIds.cend()).size(), 5);
    EXPECT_EQ(holder.fromName(), LongName);

    // One more delivery must keep the first five ids in the same order and add a sixth after them.
    ASSERT_TRUE(server->deliver(u"listed"_qs, "From: new@example.org\r\nSubject: N\r\n\r\nx\r\n"));
    const mail::Outcome second = check(server->address(), u"listed"_qs, u"passL"_qs);
    ASSERT_EQ(second.messageIds.size(), 6);
    EXPECT_EQ(second.messageIds.mid(0, 5), first.messageIds);
    EXPECT_EQ(second.count, 6);

    expectNoNamesWithoutAsking(server->address(), u"listed"_qs, u"passL"_qs, 6);
}

// An empty mailbox has its whole list at once: no name at all.
TEST_F(DovecotCheck, EmptyMailboxListsNoName)
{
    listMessages = true;
    const mail::Outcome outcome = check(server->address(), u"empty"_qs, u"pass0"_qs);
    ASSERT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.messageIdsRead);
    EXPECT_TRUE(outcome.messageIds.isEmpty());
}

TEST_F(DovecotCheck, EmptyMailboxReadsNoHeader)
{
    // A header left over from an earlier check. With no message there is no header request, so it
    // stays.
    holder.setHeader("Subject: kept\r\n");
    const mail::Outcome outcome = check(server->address(), u"empty"_qs, u"pass0"_qs);
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.closingFailed);
    EXPECT_EQ(outcome.count, 0);
    EXPECT_EQ(holder.subject(), u"kept"_qs);
}

TEST_F(DovecotCheck, SenderWithoutDisplayNameAndEmptySubject)
{
    const mail::Outcome outcome = check(server->address(), u"bare"_qs, u"pass1"_qs);
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.count, 1);
    EXPECT_EQ(holder.fromName(), QString());
    EXPECT_EQ(holder.fromAddress(), u"bare@example.org"_qs);
    EXPECT_EQ(holder.subject(), QString());
}

TEST_F(DovecotCheck, WrongPasswordFailsTheAccountButNotTheClosing)
{
    const mail::Outcome outcome = check(server->address(), u"five"_qs, u"wrong"_qs);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.count, 0);
    EXPECT_FALSE(outcome.closingFailed) << outcome.closingError.toStdString();
}

TEST_F(DovecotCheck, TrustedCertificateOverImplicitTls)
{
    for (const QString &address :
        { server->tlsAddress(), u"pop3s://127.0.0.1:%1"_qs.arg(server->tlsPort()) }) {
        const mail::Outcome outcome = check(address, u"five"_qs, u"pass5"_qs);
        EXPECT_FALSE(outcome.failed)
            << address.toStdString() << ": " << outcome.error.toStdString();
        EXPECT_FALSE(outcome.closingFailed) << outcome.closingError.toStdString();
        EXPECT_EQ(outcome.count, 5);
        EXPECT_EQ(holder.fromName(), LongName);
    }
}

TEST_F(DovecotCheck, UntrustedCertificateFailsTheAccount)
{
    const mail::Outcome outcome
        = check(server->tlsAddress(), u"five"_qs, u"pass5"_qs, NotTrustedByTheUser);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.count, 0);
    EXPECT_FALSE(outcome.closingFailed);
}

TEST_F(DovecotCheck, PlainConversationOnTheTlsPortFails)
{
    // Limits how long the client waits for a plain-text reply from a port that answers only in
    // TLS.
    client.setReplyTimeout(std::chrono::milliseconds(2000));
    const mail::Outcome outcome
        = check(u"127.0.0.1:%1"_qs.arg(server->tlsPort()), u"five"_qs, u"pass5"_qs);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.count, 0);
}

// On the plain port the client upgrades with STLS: the password never crosses the wire in
// clear, as the bytes recorded between client and server show.
TEST_F(DovecotCheck, PlainAddressUpgradesWithStls)
{
    // The relay forwards to the plain port and records the bytes in each direction.
    RecordingRelay relay(server->port());
    const mail::Outcome outcome = check(relay.address(), u"five"_qs, u"pass5"_qs);
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.stlsCompleted);
    EXPECT_EQ(outcome.count, 5);
    EXPECT_EQ(holder.fromName(), LongName);
    EXPECT_TRUE(relay.fromServer().contains("\r\nSTLS\r\n")) << "the server offers STLS";
    // The client's first two commands are CAPA and STLS, before any login.
    EXPECT_TRUE(relay.fromClients().startsWith("CAPA\r\nSTLS\r\n"))
        << relay.fromClients().left(40).toStdString();
    EXPECT_FALSE(relay.fromClients().contains("pass5"));
    EXPECT_FALSE(relay.fromClients().contains("USER"));
    // USER, the password and STAT never appear in clear, because everything after STLS is
    // encrypted.
    EXPECT_FALSE(relay.fromClients().contains("STAT"));
}

// A certificate the system does not trust fails the account before any login, over STLS as over
// pop3s, and the outcome carries the certificate for the user to judge.
TEST_F(DovecotCheck, UntrustedCertificateOverStlsFailsBeforeTheLogin)
{
    RecordingRelay relay(server->port());
    const mail::Outcome outcome
        = check(relay.address(), u"five"_qs, u"pass5"_qs, NotTrustedByTheUser);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure, mail::Failure::CertificateUntrusted) << outcome.error.toStdString();
    EXPECT_EQ(outcome.certificate, server->certificate());
    EXPECT_EQ(outcome.count, 0);
    EXPECT_FALSE(relay.fromClients().contains("pass5"));
    EXPECT_FALSE(relay.fromClients().contains("USER"));
}

// A pinned certificate stands in for the missing trust, and only that one.
TEST_F(DovecotCheck, PinnedCertificateIsAcceptedAndNoOther)
{
    // The pin is the fingerprint of the server's own certificate. XOR-ing its first byte gives a
    // different pin of the same length.
    const QByteArray pin = mail::certificateFingerprint(server->certificate());
    for (const QString &address : { server->address(), server->tlsAddress() }) {
        const mail::Outcome pinned = check(address, u"five"_qs, u"pass5"_qs, pin);
        EXPECT_FALSE(pinned.failed) << address.toStdString() << ": " << pinned.error.toStdString();
        EXPECT_EQ(pinned.count, 5);

        QByteArray other = pin;
        other[0] = static_cast<char>(other[0] ^ 0x5a);
        const mail::Outcome changed = check(address, u"five"_qs, u"pass5"_qs, other);
        EXPECT_TRUE(changed.failed);
        // A pin that does not match gives CertificateChanged, not CertificateUntrusted, and the
        // outcome still carries the certificate.
        EXPECT_EQ(changed.failure, mail::Failure::CertificateChanged) << address.toStdString();
        EXPECT_EQ(changed.certificate, server->certificate());
        EXPECT_EQ(changed.count, 0);
    }
}

} // namespace
