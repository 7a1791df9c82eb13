/*
 * Drives the POP3 client through scripted conversations with a fake server. The server plays a
 * list of Steps in order: sending bytes, expecting a given client line, closing, or sending
 * without end. It records the lines it hears and any that differ from the script. Each
 * Conversation holds a script, the lines the server must hear and the outcome expected. runCheck()
 * starts one check and waits for its single finished() signal. Separate tests cover unusable
 * server fields, refused connections, checks restarted from finished(), a second check while one
 * runs, TLS peers that never finish the handshake, the debug log, and UIDL listing.
 */
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Lines = QList<QByteArray>;
using Steps = QList<ScriptedServer::Step>;

namespace {

// The server field is left empty, and each test fills in the fake server's address.
const mail::Account Anna { {}, u"anna"_qs, u"secret"_qs };

// The server's side of a login that goes well, CAPA included.
Steps loggedIn(const QByteArray &lineEnd = "\r\n")
{
    // lineEnd lets the same login be played with bare line feeds. The CAPA reply lists TOP and
    // USER and ends with the lone dot line.
    return { Server::sends("+OK ready" + lineEnd), Server::hears("CAPA"),
        Server::sends("+OK" + lineEnd + "TOP" + lineEnd + "USER" + lineEnd + "." + lineEnd),
        Server::hears("USER anna"), Server::sends("+OK" + lineEnd), Server::hears("PASS secret"),
        Server::sends("+OK logged in" + lineEnd) };
}

const QByteArray Header
    = "From: =?UTF-8?Q?Ren=C3=A9?= <rene@example.org>\r\nSubject: Hello\r\n\r\n";

Steps statAndTop(const QByteArray &header = Header)
{
    // Three messages totalling 4096 octets. TOP 1 0 is answered with the header only, ended by the
    // lone dot line.
    return { Server::hears("STAT"), Server::says("+OK 3 4096"), Server::hears("TOP 1 0"),
        Server::says("+OK"), Server::sends(header + ".\r\n") };
}

// The orderly end: the client's QUIT, a positive reply, then the server closes.
const Steps Goodbye { Server::hears("QUIT"), Server::says("+OK bye"), Server::closes() };

// The lines a full check sends, in order, when mail is waiting.
const Lines FullConversation { "CAPA", "USER anna", "PASS secret", "STAT", "TOP 1 0", "QUIT" };
const Lines UpToStat { "CAPA", "USER anna", "PASS secret", "STAT" };
const Lines UpToTop = UpToStat + Lines { "TOP 1 0" };

// CAPA is refused here, and the client still goes on to USER and PASS.
const Steps LoginUpToPassword { Server::says("+OK"), Server::hears("CAPA"), Server::says("-ERR"),
    Server::hears("USER anna"), Server::says("+OK"), Server::hears("PASS secret") };
// Only CAPA is heard before QUIT. Used where the client must refuse to send the login at all.
const Steps CapaThenGoodbye
    = Steps { Server::says("+OK"), Server::hears("CAPA"), Server::says("-ERR") } + Goodbye;

mail::Outcome runCheck(
    pop3::Client &client, const mail::Account &account, mail::HeaderHolder &holder)
{
    // Expects the check to be running as soon as check() returns, then waits up to 20 seconds for
    // finished(). On a time-out it records a failure and returns a default outcome.
    QSignalSpy finished(&client, &pop3::Client::finished);
    client.check(account, holder);
    EXPECT_TRUE(client.isRunning());
    if (!finished.wait(20000)) {
        ADD_FAILURE() << "the check did not finish";
        return {};
    }
    // Exactly one outcome per check, even when the server goes on talking.
    QTest::qWait(20);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(client.isRunning());
    // The outcome is the first argument of the first recorded signal.
    return finished.front().front().value<mail::Outcome>();
}

// The defaults describe a successful check of an empty mailbox with no lines heard and Anna's
// account. Designated initialisers in the table override only what differs.
struct Conversation
{
    const char *name;
    Steps script {};
    Lines clientLines {}; // what the server must hear, in order
    int count = 0;
    bool failed = false;
    bool closingFailed = false;
    QString subject {}; // of the header read, if any
    mail::Account account = Anna;
    // Five seconds unless a case shortens it. The silent cases use 300 ms so that they end
    // quickly.
    std::chrono::milliseconds replyTimeout = 5s;
};

void PrintTo(const Conversation &conversation, std::ostream *out)
{
    *out << conversation.name;
}

class ClientConversation : public ::testing::TestWithParam<Conversation>
{
};

TEST_P(ClientConversation, FollowsTheScript)
{
    const Conversation &expected = GetParam();
    Server server(expected.script);
    pop3::Client client;
    client.setReplyTimeout(expected.replyTimeout);
    mail::HeaderHolder holder;
    mail::Account account = expected.account;
    // Only the server field changes, so the login and password come from the case.
    account.server = server.address();

    const mail::Outcome outcome = runCheck(client, account, holder);

    EXPECT_EQ(server.clientLines(), expected.clientLines);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    EXPECT_EQ(outcome.count, expected.count);
    EXPECT_EQ(outcome.failed, expected.failed) << outcome.error.toStdString();
    // An error text is present exactly when the check failed, and the same holds for the closing
    // error.
    EXPECT_EQ(outcome.error.isEmpty(), !expected.failed);
    EXPECT_EQ(outcome.closingFailed, expected.closingFailed) << outcome.closingError.toStdString();
    EXPECT_EQ(outcome.closingError.isEmpty(), !expected.closingFailed);
    EXPECT_EQ(holder.subject(), expected.subject);
    // Whatever happened, the client let go of its connection.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    // One connection per check, with no retry after a failure.
    EXPECT_EQ(server.connectionCount(), 1);
}

// A 212-byte header line (10 + 200 + 2) that endless_header repeats without end, so the header
// never finishes.
const QByteArray EndlessHeaderLine = "X-Filler: " + QByteArray(200, 'y') + "\r\n";

// The cases run from a normal check through a refusal at each step, malformed counts, dropped or
// silent connections, endless lines, NUL bytes, one-byte segments, bare line feeds, dot-stuffing,
// and logins containing line breaks or NUL. After each refusal the client still sends QUIT, and
// after the server closes it sends nothing more. A count that is not a number, negative, missing
// or as large as 99999999999 fails. Once STAT succeeds the count stays even if TOP fails, and a
// failed QUIT sets only closingFailed. A line break or NUL in the login stops the client before
// USER.
INSTANTIATE_TEST_SUITE_P(FakeServer, ClientConversation,
    ::testing::Values(Conversation { .name = "mail_waiting",
                          .script = loggedIn() + statAndTop() + Goodbye,
                          .clientLines = FullConversation,
                          .count = 3,
                          .subject = u"Hello"_qs },
        Conversation { .name = "no_mail_no_header_request",
            .script
            = loggedIn() + Steps { Server::hears("STAT"), Server::says("+OK 0 0") } + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" } },
        Conversation { .name = "capa_refused_login_goes_on",
            .script
            = Steps { Server::says("+OK ready"), Server::hears("CAPA"), Server::says("-ERR what?"),
                  Server::hears("USER anna"), Server::says("+OK"), Server::hears("PASS secret"),
                  Server::says("+OK"), Server::hears("STAT"), Server::says("+OK 0 0") }
                + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" } },
        Conversation { .name = "greeting_refused",
            .script = Steps { Server::says("-ERR too busy") } + Goodbye,
            .clientLines = { "QUIT" },
            .failed = true },
        Conversation { .name = "user_refused_client_quits_itself",
            .script = Steps { Server::says("+OK"), Server::hears("CAPA"), Server::says("-ERR"),
                          Server::hears("USER anna"), Server::says("-ERR no such user") }
                + Goodbye,
            .clientLines = { "CAPA", "USER anna", "QUIT" },
            .failed = true },
        Conversation { .name = "password_refused_and_quit_refused_too",
            .script = LoginUpToPassword
                + Steps { Server::says("-ERR wrong password"), Server::hears("QUIT"),
                    Server::says("-ERR not now") },
            .clientLines = { "CAPA", "USER anna", "PASS secret", "QUIT" },
            .failed = true },
        Conversation { .name = "password_refused_and_connection_dropped",
            .script
            = LoginUpToPassword + Steps { Server::says("-ERR wrong password"), Server::closes() },
            .clientLines = { "CAPA", "USER anna", "PASS secret" },
            .failed = true },
        Conversation { .name = "stat_refused",
            .script
            = loggedIn() + Steps { Server::hears("STAT"), Server::says("-ERR locked") } + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" },
            .failed = true },
        Conversation { .name = "count_not_a_number",
            .script
            = loggedIn() + Steps { Server::hears("STAT"), Server::says("+OK many 1000") } + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" },
            .failed = true },
        Conversation { .name = "count_too_large",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 99999999999 1000") } + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" },
            .failed = true },
        Conversation { .name = "count_negative",
            .script
            = loggedIn() + Steps { Server::hears("STAT"), Server::says("+OK -1 0") } + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" },
            .failed = true },
        Conversation { .name = "count_missing",
            .script = loggedIn() + Steps { Server::hears("STAT"), Server::says("+OK") } + Goodbye,
            .clientLines = UpToStat + Lines { "QUIT" },
            .failed = true },
        Conversation { .name = "top_refused_count_stays",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 3 4096"),
                    Server::hears("TOP 1 0"), Server::says("-ERR no such message") }
                + Goodbye,
            .clientLines = FullConversation,
            .count = 3,
            .failed = true },
        Conversation { .name = "connection_dropped_in_the_middle_of_top",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 3 4096"),
                    Server::hears("TOP 1 0"), Server::sends("+OK\r\nFrom: a@example.org\r\nSubj"),
                    Server::closes() },
            .clientLines = UpToTop,
            .count = 3,
            .failed = true },
        Conversation { .name = "quit_refused_ends_the_whole_check",
            .script = loggedIn() + statAndTop()
                + Steps { Server::hears("QUIT"), Server::says("-ERR cannot commit") },
            .clientLines = FullConversation,
            .count = 3,
            .closingFailed = true,
            .subject = u"Hello"_qs },
        Conversation { .name = "connection_dropped_during_quit",
            .script = loggedIn() + statAndTop() + Steps { Server::hears("QUIT"), Server::closes() },
            .clientLines = FullConversation,
            .count = 3,
            .closingFailed = true,
            .subject = u"Hello"_qs },
        Conversation { .name = "silent_during_quit",
            .script = loggedIn() + statAndTop() + Steps { Server::hears("QUIT") },
            .clientLines = FullConversation,
            .count = 3,
            .closingFailed = true,
            .subject = u"Hello"_qs,
            .replyTimeout = 300ms },
        Conversation {
            .name = "silent_from_the_start", .script = {}, .failed = true, .replyTimeout = 300ms },
        Conversation { .name = "silent_after_capa",
            .script = Steps { Server::says("+OK ready"), Server::hears("CAPA") },
            .clientLines = { "CAPA" },
            .failed = true,
            .replyTimeout = 300ms },
        Conversation { .name = "silent_in_the_middle_of_the_header",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 3 4096"),
                    Server::hears("TOP 1 0"), Server::sends("+OK\r\nSubject: x\r\n") },
            .clientLines = UpToTop,
            .count = 3,
            .failed = true,
            .replyTimeout = 300ms },
        Conversation { .name = "trickling_server_does_not_extend_the_time_out",
            .script = Steps { Server::sends("+OK ready\r\n" + QByteArray(2000, ' ') + "\r\n", 1) },
            .clientLines = { "CAPA" },
            .failed = true,
            .replyTimeout = 300ms },
        Conversation { .name = "endless_greeting_line",
            .script = Steps { Server::endlessly("x") },
            .failed = true },
        Conversation { .name = "endless_capability_line",
            .script = Steps { Server::says("+OK ready"), Server::hears("CAPA"), Server::says("+OK"),
                Server::endlessly("SASL PLAIN ") },
            .clientLines = { "CAPA" },
            .failed = true },
        Conversation { .name = "endless_header",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 1 4096"),
                    Server::hears("TOP 1 0"), Server::says("+OK"),
                    Server::endlessly(EndlessHeaderLine) },
            .clientLines = UpToTop,
            .count = 1,
            .failed = true },
        Conversation { .name = "eof_after_greeting",
            .script = Steps { Server::says("+OK ready"), Server::closes() },
            .failed = true },
        Conversation { .name = "nul_byte_in_count",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::sends(QByteArray("+OK 1\0 10\r\n", 11)) },
            .clientLines = UpToStat,
            .failed = true },
        Conversation { .name = "nul_byte_in_header",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 1 10"), Server::hears("TOP 1 0"),
                    Server::sends(QByteArray("+OK\r\nSubject: a\0b\r\n.\r\n", 24)) },
            .clientLines = UpToTop,
            .count = 1,
            .failed = true },
        Conversation { .name = "one_byte_per_segment",
            .script = Steps { Server::sends("+OK ready\r\n", 1), Server::hears("CAPA"),
                Server::sends("+OK\r\nUSER\r\n.\r\n", 1), Server::hears("USER anna"),
                Server::sends("+OK\r\n", 1), Server::hears("PASS secret"),
                Server::sends("+OK\r\n", 1), Server::hears("STAT"),
                Server::sends("+OK 2 300\r\n", 1), Server::hears("TOP 1 0"),
                Server::sends("+OK\r\n" + Header + ".\r\n", 1), Server::hears("QUIT"),
                Server::sends("+OK\r\n", 1) },
            .clientLines = FullConversation,
            .count = 2,
            .subject = u"Hello"_qs },
        Conversation { .name = "line_feeds_only",
            .script = loggedIn("\n")
                + Steps { Server::hears("STAT"), Server::sends("+OK 1 20\n"),
                    Server::hears("TOP 1 0"),
                    Server::sends("+OK\nFrom: a@example.org\nSubject: Bare\n\n.\n"),
                    Server::hears("QUIT"), Server::sends("+OK\n") },
            .clientLines = FullConversation,
            .count = 1,
            .subject = u"Bare"_qs },
        Conversation { .name = "end_of_header_split_across_reads",
            .script = loggedIn()
                + Steps { Server::hears("STAT"), Server::says("+OK 1 20"), Server::hears("TOP 1 0"),
                    Server::sends("+OK\r\nSubject: Split\r\n\r\n.\r\n", 28) }
                + Goodbye,
            .clientLines = FullConversation,
            .count = 1,
            .subject = u"Split"_qs },
        Conversation { .name = "dot_stuffed_header_lines",
            .script = loggedIn()
                + statAndTop("From: a@example.org\r\n..X-Dots: 1\r\n...\r\n..\r\nSubject: After "
                             "dots\r\n\r\n")
                + Goodbye,
            .clientLines = FullConversation,
            .count = 3,
            .subject = u"After dots"_qs },
        Conversation { .name = "line_break_in_login_never_sent",
            .script = CapaThenGoodbye,
            .clientLines = { "CAPA", "QUIT" },
            .failed = true,
            .account = { {}, u"anna\r\nDELE 1"_qs, u"secret"_qs } },
        Conversation { .name = "line_feed_in_password_never_sent",
            .script = CapaThenGoodbye,
            .clientLines = { "CAPA", "QUIT" },
            .failed = true,
            .account = { {}, u"anna"_qs, u"x\nDELE 1"_qs } },
        Conversation { .name = "nul_in_password_never_sent",
            .script = CapaThenGoodbye,
            .clientLines = { "CAPA", "QUIT" },
            .failed = true,
            .account = { {}, u"anna"_qs, u"se"_qs + QChar(u'\0') + u"cret"_qs } }),
    [](const ::testing::TestParamInfo<Conversation> &param) {
        // Test names come from the case names, so they must stay unique and use only letters,
        // digits and underscores, as gtest requires.
        return std::string(param.param.name);
    });

// With no mail no TOP is sent, so the earlier header stays. The holder is emptied before TOP, so a
// refused TOP leaves it empty rather than stale.
TEST(Client, HeaderHolderIsEmptiedJustBeforeTheHeaderRequest)
{
    mail::HeaderHolder holder;
    holder.setHeader("Subject: from an earlier check\r\n");
    pop3::Client client;

    Server noMail(loggedIn() + Steps { Server::hears("STAT"), Server::says("+OK 0 0") } + Goodbye);
    runCheck(client, { noMail.address(), Anna.login, Anna.password }, holder);
    EXPECT_EQ(holder.subject(), u"from an earlier check"_qs);

    Server refusedTop(loggedIn()
        + Steps { Server::hears("STAT"), Server::says("+OK 1 10"), Server::hears("TOP 1 0"),
            Server::says("-ERR") }
        + Goodbye);
    runCheck(client, { refusedTop.address(), Anna.login, Anna.password }, holder);
    EXPECT_EQ(holder.subject(), QString());
}

TEST(Client, UnusableServerFieldsFailWithoutContact)
{
    pop3::Client client;
    mail::HeaderHolder holder;
    // An empty field, a host name with a space, port 99999 (above 65535) and a trailing line
    // break. Each must fail without the client reaching any server.
    for (const QString &field :
        { QString(), u"host name"_qs, u"127.0.0.1:99999"_qs, u"127.0.0.1\r\n"_qs }) {
        const mail::Outcome outcome
            = runCheck(client, { field, Anna.login, Anna.password }, holder);
        EXPECT_TRUE(outcome.failed) << field.toStdString();
        EXPECT_FALSE(outcome.closingFailed);
    }
}

TEST(Client, RefusedConnectionFailsTheAccount)
{
    // Listening on port 0 picks a free port. The probe closes at the end of the block, leaving a
    // port that refuses connections.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    pop3::Client client;
    mail::HeaderHolder holder;
    const mail::Outcome outcome = runCheck(
        client, { u"127.0.0.1:%1"_qs.arg(closedPort), Anna.login, Anna.password }, holder);
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.closingFailed);
}

TEST(Client, NextCheckCanStartFromTheFinishedSignal)
{
    // With a direct connection check() is called again from inside the finished() emission. With a
    // queued one it is called from the event loop.
    for (const Qt::ConnectionType type : { Qt::DirectConnection, Qt::QueuedConnection }) {
        SCOPED_TRACE(type == Qt::DirectConnection ? "direct" : "queued");
        Server server(loggedIn() + statAndTop() + Goodbye);
        pop3::Client client;
        mail::HeaderHolder holder;
        const mail::Account account { server.address(), Anna.login, Anna.password };
        QList<mail::Outcome> outcomes;
        QObject receiver;
        QObject::connect(
            &client, &pop3::Client::finished, &receiver,
            [&](const mail::Outcome &outcome) {
                outcomes.append(outcome);
                // Three checks in all: the first from the test, two from this handler.
                if (outcomes.size() < 3)
                    client.check(account, holder);
            },
            type);
        client.check(account, holder);
        EXPECT_TRUE(waitUntil([&] { return outcomes.size() == 3 && !client.isRunning(); }));
        ASSERT_EQ(outcomes.size(), 3);
        for (const mail::Outcome &outcome : outcomes) {
            EXPECT_EQ(outcome.count, 3);
            EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
        }
        EXPECT_EQ(server.connectionCount(), 3);
        // The fake server plays its script again for each connection, so it hears three full
        // conversations back to back.
        EXPECT_EQ(server.clientLines(), FullConversation + FullConversation + FullConversation);
    }
}

// Checks chained straight from finished(), as the accounts of one round are: every one reports
// once, in order, and never from inside the check() call that started it.
TEST(Client, ChainedChecksEachReportOnceAfterCheckReturns)
{
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    Server server(loggedIn() + statAndTop() + Goodbye);
    // A good server, an empty field, a refused port, then the good server again. The chain must
    // carry on past both failures: false, true, true, false.
    const QStringList servers { server.address(), QString(), u"127.0.0.1:%1"_qs.arg(closedPort),
        server.address() };
    pop3::Client client;
    mail::HeaderHolder holder;
    QList<mail::Outcome> outcomes;
    bool insideCheck = false;
    bool reportedInsideCheck = false;
    // outcomes.size() is the index of the next server, because each finished() appends before
    // starting the next check.
    const auto startNext = [&] {
        insideCheck = true;
        client.check({ servers.at(outcomes.size()), Anna.login, Anna.password }, holder);
        insideCheck = false;
    };
    QObject::connect(&client, &pop3::Client::finished, [&](const mail::Outcome &outcome) {
        // Would be set if a check reported while check() was still on the stack, for instance a
        // check that fails without any contact.
        reportedInsideCheck |= insideCheck;
        outcomes.append(outcome);
        if (outcomes.size() < servers.size())
            startNext();
    });
    startNext();
    EXPECT_TRUE(waitUntil([&] { return outcomes.size() == servers.size(); }));
    QTest::qWait(20);
    ASSERT_EQ(outcomes.size(), servers.size());
    EXPECT_FALSE(reportedInsideCheck);
    EXPECT_FALSE(client.isRunning());
    const QList<bool> failed { outcomes.at(0).failed, outcomes.at(1).failed, outcomes.at(2).failed,
        outcomes.at(3).failed };
    EXPECT_EQ(failed, (QList<bool> { false, true, true, false }));
    EXPECT_EQ(outcomes.at(3).count, 3);
    // Only the two good checks reach the server.
    EXPECT_EQ(server.clientLines(), FullConversation + FullConversation);
}

TEST(Client, SecondCheckWhileOneRunsIsIgnored)
{
    Server server(loggedIn() + statAndTop() + Goodbye);
    pop3::Client client;
    mail::HeaderHolder holder;
    QSignalSpy finished(&client, &pop3::Client::finished);
    const mail::Account account { server.address(), Anna.login, Anna.password };
    // The second call comes while the first check runs. It must neither open a connection nor
    // produce a report.
    client.check(account, holder);
    client.check(account, holder);
    ASSERT_TRUE(finished.wait(10000));
    // A longer wait, so that a late second report would still be counted.
    QTest::qWait(100);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(Client, TlsPeerThatNeverCompletesTheHandshakeFails)
{
    // A silent peer holds the handshake until the connection time-out; a plain one breaks it.
    for (const Steps &script : { Steps {}, Steps { Server::says("+OK plain greeting") } }) {
        Server server(script);
        pop3::Client client;
        // The 300 ms connect time-out bounds how long the silent peer can hold the handshake.
        client.setConnectTimeout(300ms);
        mail::HeaderHolder holder;
        const mail::Outcome outcome = runCheck(client,
            { u"pop3s://127.0.0.1:%1"_qs.arg(server.port()), Anna.login, Anna.password }, holder);
        EXPECT_TRUE(outcome.failed);
        EXPECT_FALSE(outcome.closingFailed);
        // No line reaches the server in either case, because nothing is sent before the handshake
        // completes.
        EXPECT_TRUE(server.clientLines().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    }
}

// A global because a Qt message handler is a plain function with no context. It is set only while
// the log test runs.
QStringList *capturedLog = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog->append(message);
}

TEST(Client, DebugLogShowsCommandsButNeverThePassword)
{
    QStringList log;
    capturedLog = &log;
    // Turns on debug output for the client's logging category before the handler is installed.
    QLoggingCategory::setFilterRules(u"tarvemo.pop3.debug=true"_qs);
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    Server server(loggedIn() + statAndTop() + Goodbye);
    pop3::Client client;
    mail::HeaderHolder holder;
    runCheck(client, { server.address(), Anna.login, Anna.password }, holder);

    // The previous handler and filter rules are put back before any EXPECT runs.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLog = nullptr;
    const QString text = log.join(u'\n');
    EXPECT_TRUE(text.contains(u"C: USER anna"_qs)) << text.toStdString();
    // The PASS command is logged with its argument masked, while USER shows the login in full.
    EXPECT_TRUE(text.contains(u"C: PASS ****"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(Anna.password)) << text.toStdString();
}

} // namespace

namespace {

// The server's side of a login whose CAPA lists UIDL or not.
Steps loggedInOffering(bool uidl)
{
    // The two CAPA replies differ only in the UIDL line.
    const QByteArray capabilities
        = uidl ? "+OK\r\nTOP\r\nUIDL\r\nUSER\r\n.\r\n" : "+OK\r\nTOP\r\nUSER\r\n.\r\n";
    return { Server::says("+OK ready"), Server::hears("CAPA"), Server::sends(capabilities),
        Server::hears("USER anna"), Server::says("+OK"), Server::hears("PASS secret"),
        Server::says("+OK logged in") };
}

Steps topAndGoodbye()
{
    // Like statAndTop() without STAT, so that UIDL can be placed between STAT and TOP.
    return Steps { Server::hears("TOP 1 0"), Server::says("+OK"), Server::sends(Header + ".\r\n") }
    + Goodbye;
}

} // namespace

// An account that lists its messages reads UIDL only where CAPA offers it, and a mailbox too
// large for one listing, or a refused UIDL, leaves it to the count.
TEST(Client, UniqueIdsAreReadOnlyWhenOfferedAndAskedFor)
{
    const QByteArray stat = "+OK 3 4096";
    // One more message than the client's listing limit, so UIDL is skipped even though CAPA offers
    // it.
    const QByteArray tooMany
        = "+OK " + QByteArray::number(pop3::Client::MaxListedMessages + 1) + " 9";
    struct Case
    {
        const char *what;
        bool listMessages;
        Steps script;
        QByteArrayList ids;
        bool idsRead;
    };
    // Each id is the second field of its UIDL line with surrounding spaces removed, so "3   x-3 "
    // gives x-3. A refused UIDL is not a failure: the ids stay empty and unread, and TOP still
    // follows.
    const QList<Case> cases {
        { "offered and asked for", true,
            loggedInOffering(true)
                + Steps { Server::hears("STAT"), Server::says(stat), Server::hears("UIDL"),
                    Server::sends("+OK\r\n1 whq\r\n2 QhdPYR:00\r\n3   x-3 \r\n.\r\n") }
                + topAndGoodbye(),
            { "whq", "QhdPYR:00", "x-3" }, true },
        { "refused after all", true,
            loggedInOffering(true)
                + Steps { Server::hears("STAT"), Server::says(stat), Server::hears("UIDL"),
                    Server::says("-ERR not now") }
                + topAndGoodbye(),
            {}, false },
        { "not offered", true,
            loggedInOffering(false) + Steps { Server::hears("STAT"), Server::says(stat) }
                + topAndGoodbye(),
            {}, false },
        { "not asked for", false,
            loggedInOffering(true) + Steps { Server::hears("STAT"), Server::says(stat) }
                + topAndGoodbye(),
            {}, false },
        { "too many to list", true,
            loggedInOffering(true) + Steps { Server::hears("STAT"), Server::says(tooMany) }
                + topAndGoodbye(),
            {}, false },
    };
    for (const Case &c : cases) {
        Server server(c.script);
        pop3::Client client;
        mail::HeaderHolder holder;
        mail::Account account = Anna;
        account.server = server.address();
        account.listMessages = c.listMessages;
        const mail::Outcome outcome = runCheck(client, account, holder);
        // A mismatch means the client sent UIDL where the script did not expect it, or left it out
        // where it did.
        EXPECT_TRUE(server.mismatches().isEmpty())
            << c.what << ": " << server.mismatches().join(u'\n').toStdString();
        EXPECT_FALSE(outcome.failed) << c.what << ": " << outcome.error.toStdString();
        EXPECT_EQ(outcome.messageIds, c.ids) << c.what;
        EXPECT_EQ(outcome.messageIdsRead, c.idsRead) << c.what;
        // The header is read in every case, whether or not UIDL was sent.
        EXPECT_EQ(holder.subject(), u"Hello"_qs) << c.what;
    }
}
