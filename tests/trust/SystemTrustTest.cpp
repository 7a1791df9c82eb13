/*
 * Runs each entry of Cases as a parameterized test against live Dovecot servers, one per kind of
 * certificate, started once for the whole suite. SetUpTestSuite makes the three certificates and
 * starts a server for each, with one user holding one message; the first failure is kept in
 * startError, which SetUp turns into a failed assertion for every case. Each test picks its case's
 * server, builds the address from host, protocol and TLS mode, pins the server's fingerprint if
 * asked, runs the POP3 or IMAP client once, and compares the outcome and the header read with the
 * case.
 */
#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/Dovecot.h"
#include "support/PeerCertificates.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// What users of public mail providers meet, over POP3 and IMAP: a server whose certificate an
// authority of the system signed. The authority is in the system's trust store for this program
// only, so the client's own lookup of the system's authorities is what decides; the client is never
// handed an authority. Host names and dates are checked as ever, and a pin never overrides them.

namespace {

enum class Server {
    Trusted, // signed by the system's test authority, for "localhost" only
    Expired, // the same authority, expired
    Outside, // signed by an authority the system does not know
};

enum class Protocol {
    Pop3,
    Imap,
};

// One case; leaving failure at None and tlsProblem empty means the check must succeed and read the
// one message.
struct Trust
{
    const char *name;
    Server server;
    bool implicitTls = true; // pop3s:// or imaps://, else STLS or STARTTLS on the plain port
    Protocol protocol = Protocol::Pop3;
    const char *host = "localhost";
    bool pinned = false; // the user pinned the server's certificate
    mail::Failure failure = mail::Failure::None;
    QString tlsProblem {};
};

// Used by gtest to print the parameter in failure messages, so only the case's name is shown.
void PrintTo(const Trust &trust, std::ostream *out)
{
    *out << trust.name;
}

// Compared for exact equality with the outcome's tlsProblem, so these must match the client's
// wording to the character.
const QString Expired = u"certificat expiré"_qs;
const QString OtherName = u"certificat établi pour un autre nom"_qs;

const QList<Trust> Cases {
    { .name = "pop3s_signed_by_a_system_authority", .server = Server::Trusted },
    { .name = "stls_signed_by_a_system_authority",
        .server = Server::Trusted,
        .implicitTls = false },
    { .name = "pop3s_for_another_name",
        .server = Server::Trusted,
        .host = "127.0.0.1",
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = OtherName },
    { .name = "stls_for_another_name",
        .server = Server::Trusted,
        .implicitTls = false,
        .host = "127.0.0.1",
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = OtherName },
    { .name = "pop3s_expired",
        .server = Server::Expired,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = Expired },
    { .name = "stls_expired",
        .server = Server::Expired,
        .implicitTls = false,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = Expired },
    { .name = "pop3s_authority_outside_the_store",
        .server = Server::Outside,
        .failure = mail::Failure::CertificateUntrusted },
    { .name = "stls_authority_outside_the_store",
        .server = Server::Outside,
        .implicitTls = false,
        .failure = mail::Failure::CertificateUntrusted },
    { .name = "pin_stands_in_for_an_authority_outside_the_store",
        .server = Server::Outside,
        .pinned = true },
    { .name = "pin_does_not_override_another_name",
        .server = Server::Trusted,
        .host = "127.0.0.1",
        .pinned = true,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = OtherName },
    { .name = "pin_does_not_override_an_expiry",
        .server = Server::Expired,
        .implicitTls = false,
        .pinned = true,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = Expired },
    { .name = "imaps_signed_by_a_system_authority",
        .server = Server::Trusted,
        .protocol = Protocol::Imap },
    { .name = "imap_starttls_signed_by_a_system_authority",
        .server = Server::Trusted,
        .implicitTls = false,
        .protocol = Protocol::Imap },
    { .name = "imaps_for_another_name",
        .server = Server::Trusted,
        .protocol = Protocol::Imap,
        .host = "127.0.0.1",
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = OtherName },
    { .name = "imap_starttls_expired",
        .server = Server::Expired,
        .implicitTls = false,
        .protocol = Protocol::Imap,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = Expired },
    { .name = "imaps_authority_outside_the_store",
        .server = Server::Outside,
        .protocol = Protocol::Imap,
        .failure = mail::Failure::CertificateUntrusted },
    { .name = "imap_starttls_authority_outside_the_store",
        .server = Server::Outside,
        .implicitTls = false,
        .protocol = Protocol::Imap,
        .failure = mail::Failure::CertificateUntrusted },
    { .name = "imap_pin_stands_in_for_an_authority_outside_the_store",
        .server = Server::Outside,
        .implicitTls = false,
        .protocol = Protocol::Imap,
        .pinned = true },
};

// The non-ASCII subject is what the test reads back through the holder when a check succeeds.
const QList<QByteArray> OneMessage {
    "From: Anna <anna@example.org>\r\nSubject: Signé\r\n\r\nBonjour\r\n"
};

class SystemTrust : public ::testing::TestWithParam<Trust>
{
protected:
    // One Dovecot per certificate, for the whole program: they take a second or two to start.
    static void SetUpTestSuite()
    {
        certificates = std::make_unique<PeerCertificates>();
        const auto trusted = PeerCertificates::testAuthority(u"trusted"_qs);
        const auto outside = PeerCertificates::testAuthority(u"outside"_qs);
        // Validity runs from 2020 to 2099; the expired certificate below is valid for one day in
        // 2020 only.
        const QString ever = u"20200101000000Z"_qs;
        const QString never = u"20991231000000Z"_qs;
        const QString localhost = u"DNS:localhost"_qs;
        const QHash<Server, PeerCertificates::Peer> peers {
            { Server::Trusted, certificates->make(localhost, ever, never, trusted) },
            { Server::Expired,
                certificates->make(localhost, ever, u"20200102000000Z"_qs, trusted) },
            { Server::Outside, certificates->make(localhost, ever, never, outside) },
        };
        // Stops at the first certificate that could not be made or server that would not start;
        // servers started before it stay in the map, and SetUp fails every case before any of them
        // is used.
        for (auto it = peers.cbegin(); it != peers.cend(); ++it) {
            if (it->certificate.isNull()) {
                startError = certificates->error();
                return;
            }
            auto server = std::make_unique<Dovecot>(
                Dovecot::Options { true, false, it->certificateFile, it->keyFile, true });
            if (!server->addUser(u"anna"_qs, u"secret"_qs, OneMessage) || !server->start()) {
                startError = server->error();
                return;
            }
            // Converted to shared_ptr so the map's value() can hand back a copy, which is null for
            // a server that never started.
            servers.insert(it.key(), std::shared_ptr<Dovecot>(std::move(server)));
        }
    }

    static void TearDownTestSuite()
    {
        // Servers are released first, so each Dovecot is destroyed while the PeerCertificates that
        // made its certificate and key files still exists.
        servers.clear();
        certificates.reset();
    }

    void SetUp() override
    {
        // A failed ASSERT here ends the test before its body runs.
        ASSERT_TRUE(PeerCertificates::systemTrustsTestAuthority())
            << "the system does not trust the test authority: run this program through "
               "tests/support/with_test_authority.sh";
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
    }

    static QString addressOf(const Trust &trust)
    {
        const Dovecot &server = *servers.value(trust.server);
        const QString host = QString::fromLatin1(trust.host);
        if (trust.protocol == Protocol::Imap && trust.implicitTls)
            return u"imaps://%1:%2"_qs.arg(host).arg(server.imapTlsPort());
        if (trust.protocol == Protocol::Imap)
            return u"imap://%1:%2"_qs.arg(host).arg(server.imapPort());
        if (trust.implicitTls)
            return u"pop3s://%1:%2"_qs.arg(host).arg(server.tlsPort());
        return u"%1:%2"_qs.arg(host).arg(server.port());
    }

    // One check by the client of the case's protocol; the header it read goes to holder.
    template <typename Client>
    static std::optional<mail::Outcome> check(
        const Trust &trust, mail::HeaderHolder &holder, const QByteArray &pin)
    {
        // The spy is attached before check starts, so a finished signal emitted at any point is
        // caught.
        Client client;
        QSignalSpy finished(&client, &Client::finished);
        client.check({ addressOf(trust), u"anna"_qs, u"secret"_qs }, holder, { false, pin });
        // Gives up after 20 seconds and returns nullopt, which the test reports as a check that
        // did not finish.
        if (!finished.wait(20000))
            return std::nullopt;
        // The Outcome is the first argument of the first finished emission.
        return finished.front().front().value<mail::Outcome>();
    }

    static inline std::unique_ptr<PeerCertificates> certificates;
    static inline QHash<Server, std::shared_ptr<Dovecot>> servers;
    static inline QString startError;
};

TEST_P(SystemTrust, VerifiesAgainstTheSystemsAuthoritiesThenPins)
{
    const Trust &expected = GetParam();
    const Dovecot &server = *servers.value(expected.server);
    mail::HeaderHolder holder;
    // An empty pin means no pin; a pinned case pins the fingerprint of the very certificate its
    // server presents.
    const QByteArray pin
        = expected.pinned ? mail::certificateFingerprint(server.certificate()) : QByteArray();

    const std::optional<mail::Outcome> checked = expected.protocol == Protocol::Imap
        ? check<imap::Client>(expected, holder, pin)
        : check<pop3::Client>(expected, holder, pin);

    ASSERT_TRUE(checked) << "the check did not finish";
    const mail::Outcome &outcome = *checked;
    // Whether the check should fail follows from the expected failure alone; the checks below
    // derive the count, subject and STLS flag from it.
    const bool fails = expected.failure != mail::Failure::None;
    EXPECT_EQ(outcome.failure, expected.failure) << outcome.error.toStdString();
    EXPECT_EQ(outcome.failed, fails);
    EXPECT_EQ(outcome.tlsProblem, expected.tlsProblem);
    // One on success, because the server holds exactly one message for the user.
    EXPECT_EQ(outcome.count, fails ? 0 : 1);
    EXPECT_EQ(holder.subject(), fails ? QString() : u"Signé"_qs);
    // Only a successful check on the plain port may report a completed STLS or STARTTLS upgrade.
    EXPECT_EQ(outcome.stlsCompleted, !fails && !expected.implicitTls);
    EXPECT_FALSE(outcome.passwordInClear) << "the password went in clear";
    // An untrusted certificate must come back in the outcome, so the user has the server's
    // certificate to judge and perhaps pin.
    if (expected.failure == mail::Failure::CertificateUntrusted) {
        EXPECT_EQ(outcome.certificate, server.certificate()) << "nothing for the user to judge";
    }
}

// gtest builds test names from this, so every case name must be unique and contain only letters,
// digits and underscores.
std::string caseName(const ::testing::TestParamInfo<Trust> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Servers, SystemTrust, ::testing::ValuesIn(Cases), caseName);

} // namespace
