/*
 * Runs the POP3 client against a scripted server for every row of several tables, where a row
 * gives the server's script, the lines the server must hear, and the outcome the check must
 * report. The fixture makes the test certificates once per suite. From each row's peer it starts a
 * plain, implicit-TLS or STLS server, and it derives the address and the stored server history the
 * client receives. The one parameterised test runs a single check and waits for the finished
 * signal. It then compares the outcome, the holder's fields, the lines the server heard in clear
 * and the script's mismatches with the row. The helper functions build scripts from shared pieces:
 * a login prefix, a STAT or TOP continuation, and the QUIT exchange.
 */
#include "support/PeerCertificates.h"

#include "app/AccountFailure.h"
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "pop3/ReplyReader.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

// Every way a server, a header or a TLS peer can be wrong, as one table: each case says what
// the check of that account must give, and every case must leave no connection open.

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Steps = QList<ScriptedServer::Step>;
using Lines = QList<QByteArray>;

namespace {

// The server's side of a login with no capabilities: greeting, CAPA refused, then USER and PASS
// accepted. Every reply goes through sends with end appended, so the bytes carry exactly the line
// ending the caller passes.
Steps loggedIn(const QByteArray &end = "\r\n")
{
    return { Server::sends("+OK ready" + end), Server::hears("CAPA"), Server::sends("-ERR" + end),
        Server::hears("USER anna"), Server::sends("+OK" + end), Server::hears("PASS secret"),
        Server::sends("+OK" + end) };
}

// statReply is sent raw, so the caller must include the line end, as the count cases do in their
// literals and refusalDialogue does by appending it. A reply without one, such as "+OK 3", leaves
// the STAT line unfinished.
Steps greetingThen(const QByteArray &statReply)
{
    return loggedIn() + Steps { Server::hears("STAT"), Server::sends(statReply) };
}

// The server's side from STAT to the header, sent as given.
Steps headerSent(const QByteArray &topReply, qsizetype segmentSize = 0)
{
    // STAT announces one message so the client asks for the header of message 1. segmentSize goes
    // to sends unchanged, and the 100000-character From case passes 4096.
    return loggedIn()
        + Steps { Server::hears("STAT"), Server::says("+OK 1 100"), Server::hears("TOP 1 0"),
              Server::sends(topReply, segmentSize) };
}

// The normal end of a conversation. Cases without it end when their script runs out or when the
// client gives up.
const Steps Goodbye { Server::hears("QUIT"), Server::says("+OK bye"), Server::closes() };

// The client's lines for a normal login and STAT. UpToTop adds the header request, and Full adds
// QUIT, giving the lines of a check that runs to its end.
const Lines UpToStat { "CAPA", "USER anna", "PASS secret", "STAT" };
const Lines UpToTop = UpToStat + Lines { "TOP 1 0" };
const Lines Full = UpToTop + Lines { "QUIT" };

// Builds at least bytes bytes of header from identical lines.
QByteArray headerLines(qsizetype bytes)
{
    const QByteArray line = "X-Filler: " + QByteArray(100, 'f') + "\r\n";
    // Each line is 10 + 100 + 2 = 112 bytes, and the +1 makes up for the division rounding down.
    // For 2048 that gives 2048 / 112 = 18, plus 1, so 19 lines or 2128 bytes, never more than
    // bytes + 112. Passing MaxBodySize therefore goes over the cap, while MaxBodySize - 2048 stays
    // under it with room for the Subject line.
    return line.repeated(bytes / line.size() + 1);
}

// What the holder must show after the check.
struct Fields
{
    // Each field is compared exactly, and an empty string expects an empty value from the holder,
    // as header_without_fields expects for all three.
    QString fromName;
    QString fromAddress;
    QString subject;
};

// Chooses both which server a case starts and how the client reaches it. The three Stls entries
// reuse the certificates of Tls entries through certificatePeerOf.
enum class Peer {
    Plain, // a plain server reached with a plain address
    PlainForTls, // a plain server reached with a pop3s address
    TlsTrusted, // certificate for 127.0.0.1 that an authority of the system signed
    TlsWrongName, // certificate for another name that an authority of the system signed
    TlsExpired, // certificate for 127.0.0.1 that expired, an authority of the system signed it
    TlsUntrusted, // self-signed certificate for 127.0.0.1, which the system does not know
    Stls, // a plain server whose script starts TLS with the TlsTrusted certificate
    StlsWrongName, // the same with the TlsWrongName certificate
    StlsUntrusted, // the same with the TlsUntrusted certificate
};

// The certificate a server starting TLS on request presents.
Peer certificatePeerOf(Peer peer)
{
    // Each STLS peer maps to the peer whose certificate it presents, and every other peer maps to
    // itself, which is how startsInClear tells STLS peers apart.
    switch (peer) {
    case Peer::Stls:
        return Peer::TlsTrusted;
    case Peer::StlsWrongName:
        return Peer::TlsWrongName;
    case Peer::StlsUntrusted:
        return Peer::TlsUntrusted;
    default:
        return peer;
    }
}

bool startsInClear(Peer peer)
{
    // Stls maps to TlsTrusted, which differs from Stls, so the result is true. TlsExpired maps to
    // itself and is not Plain, so the result is false. PlainForTls is false too: the client
    // reaches it with a pop3s address and expects TLS from the first byte.
    return peer == Peer::Plain || certificatePeerOf(peer) != peer;
}

// One row of a table. Defaults let the designated initialisers name only what differs, so a row
// naming nothing else expects success, a count of 0, a Plain peer and 5 s timeouts. Designated
// initialisers must follow declaration order, so a row must name members in the order they appear
// here.
struct Hostile
{
    // Becomes the test's name through caseName and is printed by PrintTo. It must be unique within
    // its table and hold only letters, digits and underscores, as gtest requires.
    const char *name;
    // The server's steps in order. A line the server hears that differs from the script shows up
    // in server->mismatches().
    Steps script {};
    // Every line the client sent, in clear and over TLS, compared exactly. An empty list means the
    // client must send nothing, not even QUIT.
    Lines clientLines {};
    // The message count from STAT, expected even when a later step fails, as in
    // eof_right_after_top_accepted.
    int count = 0;
    // When set, the test also requires a non-empty error and a failure other than None. When
    // clear, it requires an empty error and None.
    bool failed = false;
    // Covers only the QUIT exchange, so a check can succeed while its closing fails, as in
    // quit_answered_with_garbage.
    bool closingFailed = false;
    QString error {}; // when given, the exact error of the account
    // When absent, the holder is not checked at all.
    std::optional<Fields> fields {};
    Peer peer = Peer::Plain;
    // Cases where a close must end the check set these to Never, so a pass shows the close ended
    // it and not a time-out.
    std::chrono::milliseconds replyTimeout = 5s;
    std::chrono::milliseconds connectTimeout = 5s;
    // When absent, only the split between None and any other failure is checked, through failed.
    std::optional<mail::Failure> failure {}; // when given, the kind of failure of the account
    std::optional<Lines> clearLines {}; // when given, the client lines that came before TLS
    bool stlsRequired = false; // the account's server completed STLS before
    std::optional<Peer> pinned {}; // the peer whose certificate the user pinned
    std::optional<QString> tlsProblem {}; // when given, the TLS step that failed, for the user
    std::optional<QString> reason {}; // when given, why the account failed, for the user
};

// gtest calls this to name the parameter in its messages. Without it, the struct would be printed
// as raw bytes.
void PrintTo(const Hostile &hostile, std::ostream *out)
{
    *out << hostile.name;
}

// Parameterised by one Hostile row. Certificates and peers are static, so every row of every table
// shares one set of generated certificates.
class HostileServer : public ::testing::TestWithParam<Hostile>
{
protected:
    // Runs once before the first row. Three certificates are signed by the test authority and one
    // is made without an authority, so the system does not know it.
    static void SetUpTestSuite()
    {
        // Created first because every peers entry comes from it. TearDownTestSuite releases it
        // after the last row.
        certificates = std::make_unique<PeerCertificates>();
        // Validity bounds shared by the certificates. The expired one instead ends one day after
        // it starts, so it has run out by the time a check runs.
        const QString ever = u"20200101000000Z"_qs;
        const QString never = u"20991231000000Z"_qs;
        const auto system = PeerCertificates::testAuthority(u"trusted"_qs);
        // Only the four Tls peers get entries. Plain peers need none, and STLS peers look theirs
        // up through certificatePeerOf.
        peers = {
            { Peer::TlsTrusted, certificates->make(u"IP:127.0.0.1"_qs, ever, never, system) },
            { Peer::TlsWrongName,
                certificates->make(u"DNS:mail.example.org"_qs, ever, never, system) },
            { Peer::TlsExpired,
                certificates->make(u"IP:127.0.0.1"_qs, ever, u"20200102000000Z"_qs, system) },
            { Peer::TlsUntrusted, certificates->make(u"IP:127.0.0.1"_qs, ever, never) },
        };
    }

    // Only the generator is released, and peers keeps its entries.
    static void TearDownTestSuite() { certificates.reset(); }

    std::unique_ptr<Server> startServer(const Hostile &hostile)
    {
        // A plain server gets no TLS configuration, so with PlainForTls the client's handshake
        // meets plain POP3 or whatever bytes the script sends.
        if (hostile.peer == Peer::Plain || hostile.peer == Peer::PlainForTls)
            return std::make_unique<Server>(hostile.script);
        // For STLS peers this is the mapped Tls peer's configuration, so Stls presents exactly the
        // TlsTrusted certificate.
        const QSslConfiguration &tls = peers.value(certificatePeerOf(hostile.peer)).server;
        // With OnStls the connection stays plain until the script's startsTls step.
        if (startsInClear(hostile.peer))
            return std::make_unique<Server>(hostile.script, tls, Server::TlsStart::OnStls);
        // Every other peer starts TLS as soon as the client connects.
        return std::make_unique<Server>(hostile.script, tls);
    }

    QString addressOf(const Hostile &hostile, const Server &server) const
    {
        // Plain and STLS peers get the server's plain address. Every other peer gets a pop3s
        // address on the server's port, which is how PlainForTls makes the client expect TLS from
        // a plain server.
        return startsInClear(hostile.peer) ? server.address()
                                           : u"pop3s://127.0.0.1:%1"_qs.arg(server.port());
    }

    mail::ServerHistory historyOf(const Hostile &hostile) const
    {
        // pinned must name one of the four Tls peers, the only keys of peers. No pin gives an
        // empty fingerprint.
        const QByteArray pin = hostile.pinned
            ? mail::certificateFingerprint(peers.value(*hostile.pinned).certificate)
            : QByteArray();
        // The client receives both whether STLS must be used and the fingerprint to accept in
        // place of the system's trust.
        return { hostile.stlsRequired, pin };
    }

    static inline std::unique_ptr<PeerCertificates> certificates;
    static inline QHash<Peer, PeerCertificates::Peer> peers;
};

TEST_P(HostileServer, EndsWithTheExpectedOutcomeAndReleasesTheConnection)
{
    const Hostile &expected = GetParam();
    // Trusted rows need the system to trust the test authority. Stopping here with a hint avoids
    // every TLS row failing for a reason it does not test.
    ASSERT_TRUE(PeerCertificates::systemTrustsTestAuthority())
        << "the system does not trust the test authority: run this program through "
           "tests/support/with_test_authority.sh";
    // A null certificate means generation failed in SetUpTestSuite, and the generator's error
    // explains why.
    ASSERT_FALSE(peers.value(Peer::TlsTrusted).certificate.isNull())
        << certificates->error().toStdString();
    // The server is started first so that its port is known when the address is built.
    const std::unique_ptr<Server> server = startServer(expected);
    pop3::Client client;
    client.setReplyTimeout(expected.replyTimeout);
    client.setConnectTimeout(expected.connectTimeout);
    mail::HeaderHolder holder;
    // Created before check, so an emission during the call itself is recorded too.
    QSignalSpy finished(&client, &pop3::Client::finished);

    client.check(
        { addressOf(expected, *server), u"anna"_qs, u"secret"_qs }, holder, historyOf(expected));

    // A 30 s cap on the whole check. Rows either keep the 5 s defaults or set shorter timeouts,
    // and Never goes only to rows that a close ends.
    ASSERT_TRUE(finished.wait(30000)) << "the check did not finish";
    // Letting events run 20 ms more gives a second finished emission the chance to arrive, so the
    // size check catches a check reported twice.
    QTest::qWait(20);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(client.isRunning());
    // The outcome is the first argument of the first emission.
    const mail::Outcome outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_EQ(outcome.count, expected.count);
    EXPECT_EQ(outcome.failed, expected.failed) << outcome.error.toStdString();
    // failed, a non-empty error and a failure other than None must agree with each other, whatever
    // the row.
    EXPECT_EQ(outcome.error.isEmpty(), !expected.failed);
    EXPECT_EQ(outcome.failure == mail::Failure::None, !expected.failed);
    if (expected.failure) {
        EXPECT_EQ(outcome.failure, *expected.failure) << outcome.error.toStdString();
    }
    if (expected.tlsProblem) {
        EXPECT_EQ(outcome.tlsProblem, *expected.tlsProblem);
    }
    if (expected.reason) {
        EXPECT_EQ(failureReason(outcome), *expected.reason) << outcome.error.toStdString();
    }
    // What the server saw, not what the client believes, says whether the password went in clear.
    EXPECT_EQ(outcome.passwordInClear,
        startsInClear(expected.peer) && server->clearLines().contains("PASS secret"));
    if (expected.clearLines) {
        EXPECT_EQ(server->clearLines(), *expected.clearLines);
    }
    // Rows without an exact error only get the emptiness check above.
    if (!expected.error.isEmpty()) {
        EXPECT_EQ(outcome.error, expected.error);
    }
    EXPECT_EQ(outcome.closingFailed, expected.closingFailed) << outcome.closingError.toStdString();
    EXPECT_EQ(outcome.closingError.isEmpty(), !expected.closingFailed);
    // Compared in every row, so a missing or extra command fails even when the outcome matches.
    EXPECT_EQ(server->clientLines(), expected.clientLines);
    // Lists every line the server heard that its script did not expect, one per line.
    EXPECT_TRUE(server->mismatches().isEmpty()) << server->mismatches().join(u'\n').toStdString();
    if (expected.fields) {
        EXPECT_EQ(holder.fromName(), expected.fields->fromName);
        EXPECT_EQ(holder.fromAddress(), expected.fields->fromAddress);
        EXPECT_EQ(holder.subject(), expected.fields->subject);
    }
    // One connection means the client neither reconnects nor retries after a failure.
    EXPECT_EQ(server->connectionCount(), 1);
    // Waits up to 1 s for the client to close its side after finished.
    EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0; }, 1000))
        << "the client kept its connection";
}

// A connection the server closes fails at once, long before any reply time-out.
const QString Closed = u"Connexion fermée par le serveur"_qs;
// Far beyond the 30 s wait, so a row that ended by a reply time-out would fail that wait instead
// of passing.
constexpr std::chrono::milliseconds Never = 10min;

// "+OK " takes 4 bytes, so the line holds exactly MaxLineLength bytes before its end, and
// OverTheCap holds one more. The tables expect the first to be read and the second to fail the
// check.
const QByteArray AtTheCap = "+OK " + QByteArray(pop3::ReplyReader::MaxLineLength - 4, 'c');
const QByteArray OverTheCap = AtTheCap + "c";

// Replies that break the protocol or the limits.
const QList<Hostile> Replies {
    { .name = "greeting_without_status",
        .script = Steps { Server::says("HELLO") } + Goodbye,
        .clientLines = { "QUIT" },
        .failed = true },
    { .name = "greeting_okay_is_not_ok",
        .script = Steps { Server::says("+OKAY") } + Goodbye,
        .clientLines = { "QUIT" },
        .failed = true },
    { .name = "greeting_with_nul",
        .script = { Server::sends(QByteArray("+OK\0hi\r\n", 8)) },
        .failed = true },
    { .name = "greeting_line_at_the_cap_is_read",
        .script = Steps { Server::says(AtTheCap), Server::hears("CAPA"), Server::says("-ERR"),
                      Server::hears("USER anna"), Server::says("-ERR") }
            + Goodbye,
        .clientLines = { "CAPA", "USER anna", "QUIT" },
        .failed = true },
    { .name = "greeting_line_over_the_cap",
        .script = { Server::says(OverTheCap) },
        .failed = true },
    { .name = "no_greeting_connection_closed",
        .script = { Server::closes() },
        .failed = true,
        .error = Closed,
        .replyTimeout = Never },
    { .name = "eof_in_the_middle_of_the_greeting",
        .script = { Server::sends("+OK rea"), Server::closes() },
        .failed = true,
        .error = Closed,
        .replyTimeout = Never },
    { .name = "eof_in_the_middle_of_the_capability_list",
        .script = { Server::says("+OK"), Server::hears("CAPA"), Server::sends("+OK\r\nTOP\r\nUS"),
            Server::closes() },
        .clientLines = { "CAPA" },
        .failed = true,
        .error = Closed,
        .replyTimeout = Never },
    { .name = "user_answer_garbage_client_quits_itself",
        .script = Steps { Server::says("+OK"), Server::hears("CAPA"), Server::says("-ERR"),
                      Server::hears("USER anna"), Server::says("what?") }
            + Goodbye,
        .clientLines = { "CAPA", "USER anna", "QUIT" },
        .failed = true },
    { .name = "count_just_fits",
        .script = greetingThen("+OK 2147483647 1\r\n")
            + Steps { Server::hears("TOP 1 0"), Server::says("-ERR") } + Goodbye,
        .clientLines = Full,
        .count = 2147483647,
        .failed = true },
    { .name = "count_one_over_int",
        .script = greetingThen("+OK 2147483648 1\r\n") + Goodbye,
        .clientLines = UpToStat + Lines { "QUIT" },
        .failed = true },
    { .name = "count_in_hexadecimal",
        .script = greetingThen("+OK 0x10 5\r\n") + Goodbye,
        .clientLines = UpToStat + Lines { "QUIT" },
        .failed = true },
    { .name = "count_with_sign",
        .script = greetingThen("+OK +5 100\r\n") + Goodbye,
        .clientLines = UpToStat + Lines { "QUIT" },
        .failed = true },
    { .name = "count_with_exponent",
        .script = greetingThen("+OK 1e3 100\r\n") + Goodbye,
        .clientLines = UpToStat + Lines { "QUIT" },
        .failed = true },
    { .name = "count_after_tab_and_spaces",
        .script = greetingThen("+OK\t 0   0\r\n") + Goodbye,
        .clientLines = UpToStat + Lines { "QUIT" } },
    { .name = "eof_in_the_middle_of_stat",
        .script = greetingThen("+OK 3") + Steps { Server::closes() },
        .clientLines = UpToStat,
        .failed = true,
        .error = Closed,
        .replyTimeout = Never },
    { .name = "eof_right_after_top_accepted",
        .script = headerSent("+OK\r\n") + Steps { Server::closes() },
        .clientLines = UpToTop,
        .count = 1,
        .failed = true,
        .error = Closed,
        .replyTimeout = Never },
    { .name = "header_just_under_the_cap_is_read",
        .script = headerSent("+OK\r\nSubject: big\r\n"
                      + headerLines(pop3::ReplyReader::MaxBodySize - 2048) + "\r\n.\r\n")
            + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, {}, u"big"_qs } },
    { .name = "header_over_the_cap_with_an_end",
        .script = headerSent("+OK\r\n" + headerLines(pop3::ReplyReader::MaxBodySize) + ".\r\n"),
        .clientLines = UpToTop,
        .count = 1,
        .failed = true },
    { .name = "header_with_no_end",
        .script
        = headerSent("+OK\r\n") + Steps { Server::endlessly("Received: from somewhere\r\n") },
        .clientLines = UpToTop,
        .count = 1,
        .failed = true },
    { .name = "quit_answered_with_garbage",
        .script = headerSent("+OK\r\nSubject: s\r\n.\r\n")
            + Steps { Server::hears("QUIT"), Server::says("+OKAY") },
        .clientLines = Full,
        .count = 1,
        .closingFailed = true,
        .fields = Fields { {}, {}, u"s"_qs } },
    { .name = "quit_answer_never_ends",
        .script = headerSent("+OK\r\nSubject: s\r\n.\r\n")
            + Steps { Server::hears("QUIT"), Server::endlessly("+") },
        .clientLines = Full,
        .count = 1,
        .closingFailed = true,
        .fields = Fields { {}, {}, u"s"_qs } },
};

// The command whose reply refuses the account.
enum class RefusedAt { Greeting, User, Password, Stat };

// The server's side up to the refusing reply, and the client's lines, QUIT included.
std::pair<Steps, Lines> refusalDialogue(RefusedAt step, const QByteArray &reply)
{
    // CAPA is refused so the client goes straight to USER without STLS.
    const Steps greeting { Server::says("+OK ready"), Server::hears("CAPA"), Server::says("-ERR") };
    // Each branch returns the server's script with the client's lines. A refused greeting still
    // expects QUIT from the client, and each later refusal adds the commands sent before it.
    switch (step) {
    case RefusedAt::Greeting:
        return { Steps { Server::says(reply) } + Goodbye, { "QUIT" } };
    case RefusedAt::User:
        return { greeting + Steps { Server::hears("USER anna"), Server::says(reply) } + Goodbye,
            { "CAPA", "USER anna", "QUIT" } };
    case RefusedAt::Password:
        return { greeting
                + Steps { Server::hears("USER anna"), Server::says("+OK"),
                    Server::hears("PASS secret"), Server::says(reply) }
                + Goodbye,
            { "CAPA", "USER anna", "PASS secret", "QUIT" } };
    case RefusedAt::Stat:
        // The line end is appended here because greetingThen sends the reply raw.
        return { greetingThen(reply + "\r\n") + Goodbye, UpToStat + Lines { "QUIT" } };
    }
    // Reached only if step holds a value outside the four enumerators.
    return {};
}

// What the error of the account starts with, before the server's own words.
QString errorPrefix(RefusedAt step)
{
    // User and Password refusals share the connection prefix through the default branch.
    switch (step) {
    case RefusedAt::Greeting:
        return u"Accueil refusé : "_qs;
    case RefusedAt::Stat:
        return u"Nombre de messages refusé : "_qs;
    default:
        return u"Connexion refusée : "_qs;
    }
}

// The texts that failureReason must give. Several response codes map to the same reason, so the
// rows share these constants.
const QString DelayReason = u"connexions trop rapprochées, le serveur demande d'attendre"_qs;
const QString InUseReason = u"boîte aux lettres occupée par un autre logiciel"_qs;
const QString TemporaryReason
    = u"problème passager du serveur, nouvel essai à la prochaine vérification"_qs;
const QString PermanentReason = u"problème durable du serveur"_qs;
const QString PasswordReason = u"mot de passe refusé par le serveur"_qs;

// A refusal, with or without a response code (RFC 2449, RFC 3206): the code says why, and the
// server's own words stay in the error for the log, as one line of plain text.
Hostile refused(const char *name, RefusedAt step, const QByteArray &reply, mail::Failure failure,
    const QString &reason, const QString &words = {})
{
    // The expected error is the step's prefix followed by the reply itself, or by words when the
    // reply carries bytes that do not survive as one line of plain text. In
    // pass_words_with_control_characters_are_one_line, each of the two control bytes becomes a
    // space in words, so two spaces stand before "[31mmail".
    const auto [script, lines] = refusalDialogue(step, reply);
    return { .name = name,
        .script = script,
        .clientLines = lines,
        .failed = true,
        .error = errorPrefix(step) + (words.isEmpty() ? QString::fromUtf8(reply) : words),
        .failure = failure,
        .reason = reason };
}

using enum RefusedAt;
using Failure = mail::Failure;

// Per these rows, a code is recognised case-insensitively, with spaces inside or around the
// brackets, and only by its first two levels, so Sys/Temp/Disk counts as SYS/TEMP. An unknown
// code, a bracket never closed, or a code after the text each fall back to the step's failure
// without a code: PasswordRefused at PASS, LoginRefused at USER and BrokenReply at the greeting.
const QList<Hostile> Refusals {
    refused("pass_login_delay", Password,
        "-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart", Failure::LoginDelayed,
        DelayReason),
    refused("pass_in_use", Password, "-ERR [IN-USE] Mailbox in use", Failure::MailboxInUse,
        InUseReason),
    refused("pass_sys_temp", Password, "-ERR [SYS/TEMP] Try again later", Failure::ServerTemporary,
        TemporaryReason),
    refused("pass_sys_perm", Password, "-ERR [SYS/PERM] Account disabled", Failure::ServerPermanent,
        PermanentReason),
    refused("pass_auth", Password, "-ERR [AUTH] Authentication failed", Failure::PasswordRefused,
        PasswordReason),
    refused("pass_no_code", Password, "-ERR Authentication failed", Failure::PasswordRefused,
        PasswordReason),
    refused("pass_code_in_lower_case_with_odd_spacing", Password, "-ERR   [ login-delay ]   wait",
        Failure::LoginDelayed, DelayReason),
    refused("pass_code_with_a_deeper_level", Password, "-ERR [Sys/Temp/Disk] disk full",
        Failure::ServerTemporary, TemporaryReason),
    refused("pass_unknown_code", Password, "-ERR [QUOTA] over quota", Failure::PasswordRefused,
        PasswordReason),
    refused("pass_bracket_never_closed", Password, "-ERR [IN-USE Mailbox in use",
        Failure::PasswordRefused, PasswordReason),
    refused("pass_code_after_the_text", Password, "-ERR Mailbox [IN-USE]", Failure::PasswordRefused,
        PasswordReason),
    refused("pass_words_with_control_characters_are_one_line", Password,
        "-ERR [IN-USE] held by\x0b\x1b[31mmail", Failure::MailboxInUse, InUseReason,
        u"-ERR [IN-USE] held by  [31mmail"_qs),
    refused("user_sys_temp", User, "-ERR [SYS/TEMP] Directory down", Failure::ServerTemporary,
        TemporaryReason),
    refused("user_no_code", User, "-ERR no such user", Failure::LoginRefused,
        u"identifiant refusé par le serveur"_qs),
    refused("greeting_sys_temp", Greeting, "-ERR [SYS/TEMP] Too many connections",
        Failure::ServerTemporary, TemporaryReason),
    refused("greeting_in_use", Greeting, "-ERR [IN-USE] Mailbox locked", Failure::MailboxInUse,
        InUseReason),
    refused("greeting_no_code", Greeting, "-ERR go away", Failure::BrokenReply,
        u"réponse du serveur incorrecte"_qs),
    refused("stat_in_use", Stat, "-ERR [IN-USE] Mailbox locked by another session",
        Failure::MailboxInUse, InUseReason),
    refused("stat_sys_perm", Stat, "-ERR [SYS/PERM] Mailbox damaged", Failure::ServerPermanent,
        PermanentReason),
};

// Replies that are right but arrive in awkward pieces or too slowly.
const QList<Hostile> Deliveries {
    { .name = "one_byte_per_segment_with_line_feeds_and_dots",
        .script = Steps { Server::sends("+OK\n", 1), Server::hears("CAPA"),
            Server::sends("+OK\n..\n.\n", 1), Server::hears("USER anna"), Server::sends("+OK\n", 1),
            Server::hears("PASS secret"), Server::sends("+OK\n", 1), Server::hears("STAT"),
            Server::sends("+OK 4 9\n", 1), Server::hears("TOP 1 0"),
            Server::sends("+OK\nFrom: Anna <a@example.org>\n..Subject: not this\nSubject: "
                          "Dots\n\n.\n",
                1),
            Server::hears("QUIT"), Server::sends("+OK\n", 1) },
        .clientLines = Full,
        .count = 4,
        .fields = Fields { u"Anna"_qs, u"a@example.org"_qs, u"Dots"_qs } },
    { .name = "end_line_split_between_dot_and_line_end",
        .script = headerSent("+OK\r\nSubject: Split\r\n.", 0)
            + Steps { Server::sends("\r"), Server::sends("\n") } + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, {}, u"Split"_qs } },
    { .name = "trickling_greeting_times_out_while_bytes_still_come",
        .script = { Server::trickles("+OK a greeting that takes seconds\r\n", 150ms) },
        .failed = true,
        .replyTimeout = 500ms },
    { .name = "trickling_header_times_out_while_bytes_still_come",
        .script = headerSent("+OK\r\n")
            + Steps { Server::trickles("Subject: slow\r\nFrom: a@example.org\r\n.\r\n", 200ms) },
        .clientLines = UpToTop,
        .count = 1,
        .failed = true,
        .replyTimeout = 700ms },
};

// Headers a server may send: whatever they hold, the fields are one line of plain text.
const QList<Hostile> Headers {
    { .name = "header_line_breaks_in_encoded_words",
        .script = headerSent("+OK\r\nFrom: =?UTF-8?Q?Eve=0D=0ABcc=3A_x?= <eve@example.org>\r\n"
                             "Subject: =?UTF-8?B?SGkNClgtRXZpbDogMQk=?=\r\n.\r\n")
            + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { u"Eve  Bcc: x"_qs, u"eve@example.org"_qs, u"Hi  X-Evil: 1 "_qs } },
    { .name = "header_direction_overrides_dropped",
        .script
        = headerSent("+OK\r\nSubject: =?UTF-8?Q?invoice_=E2=80=AEfdp.exe?=\r\n.\r\n") + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, {}, u"invoice fdp.exe"_qs } },
    { .name = "header_raw_windows_1252",
        .script
        = headerSent("+OK\r\nFrom: Ren\xe9 <r@example.org>\r\nSubject: caf\xe9 \x80\r\n.\r\n")
            + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { u"René"_qs, u"r@example.org"_qs, u"café €"_qs } },
    { .name = "header_adjacent_padded_words",
        .script
        = headerSent("+OK\r\nSubject: =?UTF-8?B?RsO8bmY=?= =?UTF-8?B?IFplaWxlbg==?=\r\n.\r\n")
            + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, {}, u"Fünf Zeilen"_qs } },
    { .name = "header_without_fields",
        .script = headerSent("+OK\r\nthis is no header at all\r\n\r\n.\r\n") + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields {} },
    { .name = "header_from_line_of_100000_characters_is_cut",
        .script
        = headerSent(
              "+OK\r\nFrom: " + QByteArray(100'000, 'a') + "\r\nSubject: still read\r\n.\r\n", 4096)
            + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields
        = Fields { {}, QString(pop3::ReplyReader::MaxLineLength - 6, u'a'), u"still read"_qs } },
    { .name = "header_malformed_encoded_word_in_the_sender",
        .script = headerSent("+OK\r\nFrom: =?UTF-8?Q?<b>Boss</b>?= <boss@example.org>\r\n"
                             "Subject: Salaire\r\n.\r\n")
            + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, u"boss@example.org"_qs, u"Salaire"_qs } },
    { .name = "header_nul_in_the_middle",
        .script = headerSent(QByteArray("+OK\r\nSubject: a\0b\r\n.\r\n", 22)),
        .clientLines = UpToTop,
        .count = 1,
        .failed = true },
};

// TLS peers that are not what a pop3s address promises.
const QList<Hostile> TlsPeers {
    { .name = "tls_trusted_peer_is_checked",
        .script = headerSent("+OK\r\nSubject: secure\r\n.\r\n") + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, {}, u"secure"_qs },
        .peer = Peer::TlsTrusted },
    { .name = "tls_certificate_for_another_name",
        .script = { Server::says("+OK") },
        .failed = true,
        .peer = Peer::TlsWrongName,
        .tlsProblem = u"certificat établi pour un autre nom"_qs },
    { .name = "tls_certificate_expired",
        .script = { Server::says("+OK") },
        .failed = true,
        .peer = Peer::TlsExpired,
        .tlsProblem = u"certificat expiré"_qs },
    { .name = "tls_self_signed_and_untrusted",
        .script = { Server::says("+OK") },
        .failed = true,
        .peer = Peer::TlsUntrusted },
    { .name = "tls_peer_speaks_plain_pop3",
        .script = { Server::says("+OK plain") },
        .failed = true,
        .peer = Peer::PlainForTls },
    { .name = "tls_peer_sends_garbage",
        .script = { Server::endlessly("\x16\x03\x01\xff\xff") },
        .failed = true,
        .peer = Peer::PlainForTls,
        .tlsProblem = u"négociation TLS échouée"_qs },
    { .name = "tls_peer_closes_during_the_handshake",
        .script = { Server::closes() },
        .failed = true,
        .peer = Peer::PlainForTls },
    { .name = "tls_peer_silent_during_the_handshake",
        .script = {},
        .failed = true,
        .peer = Peer::PlainForTls,
        .connectTimeout = 300ms },
    { .name = "tls_peer_closes_after_the_greeting",
        .script = { Server::says("+OK"), Server::hears("CAPA"), Server::closes() },
        .clientLines = { "CAPA" },
        .failed = true,
        .peer = Peer::TlsTrusted },
};

// Servers that offer STLS on a plain connection, and servers that should and do not.
const Steps StlsOffered { Server::says("+OK ready"), Server::hears("CAPA"),
    Server::sends("+OK\r\nTOP\r\nSTLS\r\nUSER\r\n.\r\n"), Server::hears("STLS") };
// The conversation once TLS runs: the capabilities again, then the login.
const Steps AfterStls { Server::hears("CAPA"), Server::sends("+OK\r\nTOP\r\nUSER\r\n.\r\n"),
    Server::hears("USER anna"), Server::says("+OK"), Server::hears("PASS secret"),
    Server::says("+OK"), Server::hears("STAT"), Server::says("+OK 0 0") };
// The only lines the client may send before TLS starts. OverStls then expects the capabilities
// asked again over TLS, followed by the login, STAT and QUIT.
const Lines StlsOnly { "CAPA", "STLS" };
const Lines OverStls = StlsOnly + Lines { "CAPA", "USER anna", "PASS secret", "STAT", "QUIT" };

// clearLines set to StlsOnly shows that the password went only over TLS. In
// stls_clear_bytes_after_the_answer_are_refused, a second reply in the same segment as the STLS
// answer must fail the check. With stlsRequired and no STLS offered, or CAPA refused, the client
// sends only CAPA and QUIT. A pin accepts a certificate the system does not know, but it does not
// excuse a name mismatch, which still gives TlsFailed. A pin that differs from the presented
// certificate gives CertificateChanged even when the system trusts that certificate.
const QList<Hostile> StlsPeers {
    { .name = "stls_offered_is_used_and_capabilities_asked_again",
        .script = StlsOffered + Steps { Server::says("+OK begin TLS"), Server::startsTls() }
            + AfterStls + Goodbye,
        .clientLines = OverStls,
        .peer = Peer::Stls,
        .failure = mail::Failure::None,
        .clearLines = StlsOnly },
    { .name = "stls_offered_in_lower_case_is_used",
        .script
        = Steps { Server::says("+OK"), Server::hears("CAPA"), Server::sends("+OK\r\nstls\r\n.\r\n"),
              Server::hears("STLS"), Server::says("+OK"), Server::startsTls() }
            + AfterStls + Goodbye,
        .clientLines = OverStls,
        .peer = Peer::Stls,
        .clearLines = StlsOnly },
    { .name = "stls_refused_fails_without_login",
        .script = StlsOffered + Steps { Server::says("-ERR not today") },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::Stls,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = u"STLS refusé par le serveur"_qs },
    { .name = "stls_handshake_answered_with_garbage",
        .script = StlsOffered + Steps { Server::says("+OK"), Server::sends("+OK USER PASS\r\n") },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::Stls,
        .failure = mail::Failure::TlsFailed },
    { .name = "stls_handshake_connection_closed",
        .script = StlsOffered + Steps { Server::says("+OK"), Server::closes() },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::Stls },
    { .name = "stls_clear_bytes_after_the_answer_are_refused",
        .script = StlsOffered + Steps { Server::sends("+OK\r\n+OK injected\r\n") },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::Stls,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = u"données en clair après STLS"_qs },
    { .name = "stls_certificate_for_another_name",
        .script = StlsOffered + Steps { Server::says("+OK"), Server::startsTls() },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::StlsWrongName,
        .failure = mail::Failure::TlsFailed,
        .tlsProblem = u"certificat établi pour un autre nom"_qs },
    { .name = "stls_self_signed_and_untrusted",
        .script = StlsOffered + Steps { Server::says("+OK"), Server::startsTls() },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::StlsUntrusted,
        .failure = mail::Failure::CertificateUntrusted,
        .tlsProblem = QString() },
    { .name = "stls_self_signed_and_pinned",
        .script
        = StlsOffered + Steps { Server::says("+OK"), Server::startsTls() } + AfterStls + Goodbye,
        .clientLines = OverStls,
        .peer = Peer::StlsUntrusted,
        .clearLines = StlsOnly,
        .pinned = Peer::TlsUntrusted },
    { .name = "stls_pinned_certificate_changed",
        .script = StlsOffered + Steps { Server::says("+OK"), Server::startsTls() },
        .clientLines = StlsOnly,
        .failed = true,
        .peer = Peer::StlsUntrusted,
        .failure = mail::Failure::CertificateChanged,
        .pinned = Peer::TlsExpired },
    { .name = "stls_required_but_no_longer_offered",
        .script = Steps { Server::says("+OK"), Server::hears("CAPA"),
                      Server::sends("+OK\r\nUSER\r\n.\r\n") }
            + Goodbye,
        .clientLines = { "CAPA", "QUIT" },
        .failed = true,
        .failure = mail::Failure::UpgradeRemoved,
        .stlsRequired = true,
        .reason = u"le serveur ne propose plus STLS, mot de passe non envoyé"_qs },
    { .name = "stls_required_and_capa_refused",
        .script
        = Steps { Server::says("+OK"), Server::hears("CAPA"), Server::says("-ERR") } + Goodbye,
        .clientLines = { "CAPA", "QUIT" },
        .failed = true,
        .failure = mail::Failure::UpgradeRemoved,
        .stlsRequired = true },
    { .name = "stls_required_and_offered",
        .script
        = StlsOffered + Steps { Server::says("+OK"), Server::startsTls() } + AfterStls + Goodbye,
        .clientLines = OverStls,
        .peer = Peer::Stls,
        .clearLines = StlsOnly,
        .stlsRequired = true },
    { .name = "tls_self_signed_and_pinned",
        .script = headerSent("+OK\r\nSubject: pinned\r\n.\r\n") + Goodbye,
        .clientLines = Full,
        .count = 1,
        .fields = Fields { {}, {}, u"pinned"_qs },
        .peer = Peer::TlsUntrusted,
        .pinned = Peer::TlsUntrusted },
    { .name = "tls_trusted_but_another_certificate_is_pinned",
        .script = { Server::says("+OK") },
        .failed = true,
        .peer = Peer::TlsTrusted,
        .failure = mail::Failure::CertificateChanged,
        .pinned = Peer::TlsUntrusted },
    { .name = "tls_pinned_but_for_another_name",
        .script = { Server::says("+OK") },
        .failed = true,
        .peer = Peer::TlsWrongName,
        .failure = mail::Failure::TlsFailed,
        .pinned = Peer::TlsWrongName,
        .tlsProblem = u"certificat établi pour un autre nom"_qs },
};

std::string caseName(const ::testing::TestParamInfo<Hostile> &param)
{
    // The returned name is appended to the test's name, so rows can be run or filtered one by one.
    return param.param.name;
}

// Each table gets its own prefix, giving names such as
// Refusals/HostileServer.EndsWithTheExpectedOutcomeAndReleasesTheConnection/pass_auth. A row name
// therefore only has to be unique within its table.
INSTANTIATE_TEST_SUITE_P(Replies, HostileServer, ::testing::ValuesIn(Replies), caseName);
INSTANTIATE_TEST_SUITE_P(Refusals, HostileServer, ::testing::ValuesIn(Refusals), caseName);
INSTANTIATE_TEST_SUITE_P(Deliveries, HostileServer, ::testing::ValuesIn(Deliveries), caseName);
INSTANTIATE_TEST_SUITE_P(Headers, HostileServer, ::testing::ValuesIn(Headers), caseName);
INSTANTIATE_TEST_SUITE_P(TlsPeers, HostileServer, ::testing::ValuesIn(TlsPeers), caseName);
INSTANTIATE_TEST_SUITE_P(StlsPeers, HostileServer, ::testing::ValuesIn(StlsPeers), caseName);

} // namespace
