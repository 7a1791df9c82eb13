#include "app/AccountFailure.h"
#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// A scripted IMAP server against the client, one row per server behaviour: what the server
// says, what the client must send, and how the check ends.

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Lines = QList<QByteArray>;
using Steps = QList<ScriptedServer::Step>;

namespace {

QByteArray plain(const QByteArray &login, const QByteArray &password)
{
    return (QByteArray(1, '\0') + login + '\0' + password).toBase64();
}

const QByteArray AnnaPlain = plain("anna", "secret");

// A greeting that lists the capabilities, so no CAPABILITY command is needed.
Steps greeting(const QByteArray &capabilities = "IMAP4rev1 AUTH=PLAIN SASL-IR")
{
    return { Server::says("* OK [CAPABILITY " + capabilities + "] ready") };
}

const Steps LoggedIn = greeting()
    + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain), Server::says("t1 OK in") };

const QByteArray Header
    = "From: =?UTF-8?Q?Ren=C3=A9?= <rene@example.org>\r\nSubject: Hello\r\n\r\n";

Steps examineAndSearch(const QByteArray &found, int tag = 2)
{
    const QByteArray examine = 't' + QByteArray::number(tag);
    const QByteArray search = 't' + QByteArray::number(tag + 1);
    return { Server::hears(examine + " EXAMINE INBOX"),
        Server::says(
            "* 5 EXISTS\r\n* FLAGS (\\Seen)\r\n" + examine + " OK [READ-ONLY] EXAMINE completed"),
        Server::hears(search + " UID SEARCH UNSEEN"),
        Server::says("* SEARCH" + found + "\r\n" + search + " OK done") };
}

Steps fetch(const QByteArray &uid, int tag = 4)
{
    const QByteArray t = 't' + QByteArray::number(tag);
    return {
        Server::hears(t + " UID FETCH " + uid + " (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])"),
        Server::says("* 2 FETCH (UID " + uid + " BODY[HEADER.FIELDS (FROM SUBJECT)] {"
            + QByteArray::number(Header.size()) + "}\r\n" + Header + ")\r\n" + t + " OK"),
    };
}

Steps goodbye(int tag)
{
    const QByteArray t = 't' + QByteArray::number(tag);
    return { Server::hears(t + " LOGOUT"), Server::says("* BYE see you\r\n" + t + " OK"),
        Server::closes() };
}

const Lines Unseen { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX",
    "t3 UID SEARCH UNSEEN" };
const Lines Full
    = Unseen + Lines { "t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])", "t5 LOGOUT" };

struct Conversation
{
    const char *name;
    Steps script {};
    Lines clientLines {};
    int count = 0;
    bool failed = false;
    mail::Failure failure = mail::Failure::None;
    QString errorPart {}; // a piece of the error text, when it must carry the server's words
    bool closingFailed = false;
    QString subject {};
    QString password = u"secret"_qs;
    std::chrono::milliseconds replyTimeout = 5s;
};

void PrintTo(const Conversation &conversation, std::ostream *out)
{
    *out << conversation.name;
}

class ImapConversation : public ::testing::TestWithParam<Conversation>
{
};

TEST_P(ImapConversation, FollowsTheScript)
{
    const Conversation &expected = GetParam();
    Server server(expected.script);
    imap::Client client;
    client.setReplyTimeout(expected.replyTimeout);
    mail::HeaderHolder holder;
    const mail::Account account { u"imap://"_qs + server.address(), u"anna"_qs, expected.password };

    QSignalSpy finished(&client, &imap::Client::finished);
    client.check(account, holder);
    ASSERT_TRUE(finished.wait(20000)) << "the check did not finish";
    QTest::qWait(20);
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished.front().front().value<mail::Outcome>();

    EXPECT_EQ(server.clientLines(), expected.clientLines);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    EXPECT_EQ(outcome.count, expected.count);
    EXPECT_EQ(outcome.failed, expected.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.failure, expected.failure) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(expected.errorPart)) << outcome.error.toStdString();
    EXPECT_EQ(outcome.closingFailed, expected.closingFailed) << outcome.closingError.toStdString();
    EXPECT_EQ(holder.subject(), expected.subject);
    // Every scripted server is plain: whenever a login went out, the account must say so.
    const Lines sent = server.clientLines();
    const bool loginSent = std::any_of(sent.begin(), sent.end(), [](const QByteArray &line) {
        const QByteArray command = line.mid(line.indexOf(' ') + 1);
        return command.startsWith("LOGIN ") || command.startsWith("AUTHENTICATE ");
    });
    EXPECT_EQ(outcome.passwordInClear, loginSent);
    EXPECT_EQ(lastCheckNotes(outcome).contains(
                  u"mot de passe envoyé sans chiffrement : le serveur ne propose pas STARTTLS"_qs),
        loginSent);
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_FALSE(client.isRunning());
}

const QByteArray ExistsFlood = QByteArray("* 7 EXISTS\r\n").repeated(1000);

INSTANTIATE_TEST_SUITE_P(Scripted, ImapConversation,
    ::testing::Values(
        Conversation { .name = "unseen_mail_oldest_header_read",
            .script = LoggedIn + examineAndSearch(" 12 9 15") + fetch("9") + goodbye(5),
            .clientLines = Full,
            .count = 3,
            .subject = u"Hello"_qs },
        Conversation { .name = "nothing_unseen_no_fetch",
            .script = LoggedIn + examineAndSearch("") + goodbye(4),
            .clientLines = Unseen + Lines { "t4 LOGOUT" } },
        Conversation { .name = "capability_asked_when_the_greeting_has_none",
            .script = Steps { Server::says("* OK ready"), Server::hears("t1 CAPABILITY"),
                          Server::says("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nt1 OK"),
                          Server::hears("t2 AUTHENTICATE PLAIN"), Server::says("+ "),
                          Server::hears(AnnaPlain), Server::says("t2 OK") }
                + examineAndSearch("", 3) + goodbye(5),
            .clientLines = { "t1 CAPABILITY", "t2 AUTHENTICATE PLAIN", AnnaPlain,
                "t3 EXAMINE INBOX", "t4 UID SEARCH UNSEEN", "t5 LOGOUT" } },
        Conversation { .name = "login_with_quote_and_backslash_quoted",
            .script = greeting("IMAP4rev1")
                + Steps { Server::hears(R"(t1 LOGIN "anna" "a\"b\\c")"), Server::says("t1 OK") }
                + examineAndSearch("") + goodbye(4),
            .clientLines = { R"(t1 LOGIN "anna" "a\"b\\c")", "t2 EXAMINE INBOX",
                "t3 UID SEARCH UNSEEN", "t4 LOGOUT" },
            .password = uR"(a"b\c)"_qs },
        Conversation { .name = "login_with_non_ascii_password_as_literal",
            .script = greeting("IMAP4rev1")
                + Steps { Server::hears("t1 LOGIN \"anna\" {6}"), Server::says("+ go on"),
                    Server::hears("p\xc3\xa4ss!"), Server::says("t1 OK") }
                + examineAndSearch("") + goodbye(4),
            .clientLines = { "t1 LOGIN \"anna\" {6}", "p\xc3\xa4ss!", "t2 EXAMINE INBOX",
                "t3 UID SEARCH UNSEEN", "t4 LOGOUT" },
            .password = u"päss!"_qs },
        Conversation { .name = "password_with_line_break_never_sent",
            .script = greeting() + goodbye(1),
            .clientLines = { "t1 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::InvalidCredentials,
            .password = u"a\r\nt9 DELETE INBOX"_qs },
        Conversation { .name = "login_disabled_in_clear_password_not_sent",
            .script = greeting("IMAP4rev1 LOGINDISABLED AUTH=PLAIN") + goodbye(1),
            .clientLines = { "t1 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::LoginRefused },
        Conversation { .name = "authentication_failed_logout_then_close",
            .script = greeting()
                + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
                    Server::says("t1 NO [AUTHENTICATIONFAILED] Authentication failed.") }
                + goodbye(2),
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::PasswordRefused,
            .errorPart = u"[AUTHENTICATIONFAILED] Authentication failed."_qs },
        Conversation { .name = "alert_text_kept_in_the_error",
            .script = greeting()
                + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
                    Server::says("t1 NO [ALERT] Account locked, call support") }
                + goodbye(2),
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::PasswordRefused,
            .errorPart = u"Account locked, call support"_qs },
        Conversation { .name = "unavailable_is_not_a_wrong_password",
            .script = greeting()
                + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
                    Server::says("t1 NO [UNAVAILABLE] Try later") }
                + goodbye(2),
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::ConnectionRefused,
            .errorPart = u"Try later"_qs },
        Conversation { .name = "examine_bad",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::says("t2 BAD what?") }
                + goodbye(3),
            .clientLines
            = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX", "t3 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::BrokenReply },
        Conversation { .name = "greeting_bye",
            .script = Steps { Server::says("* BYE too many connections"), Server::closes() },
            .failed = true,
            .failure = mail::Failure::ConnectionRefused,
            .errorPart = u"too many connections"_qs },
        Conversation { .name = "bye_during_capability",
            .script = Steps { Server::says("* OK ready"), Server::hears("t1 CAPABILITY"),
                Server::says("* BYE overloaded"), Server::closes() },
            .clientLines = { "t1 CAPABILITY" },
            .failed = true,
            .failure = mail::Failure::ConnectionLost,
            .errorPart = u"overloaded"_qs },
        Conversation { .name = "bye_during_starttls",
            .script = greeting("IMAP4rev1 STARTTLS AUTH=PLAIN")
                + Steps { Server::hears("t1 STARTTLS"), Server::says("* BYE no TLS today"),
                    Server::closes() },
            .clientLines = { "t1 STARTTLS" },
            .failed = true,
            .failure = mail::Failure::ConnectionLost },
        Conversation { .name = "bye_during_login",
            .script = greeting()
                + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
                    Server::says("* BYE too many attempts"), Server::closes() },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain },
            .failed = true,
            .failure = mail::Failure::ConnectionLost },
        Conversation { .name = "bye_after_login",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::says("* BYE shutting down"),
                    Server::closes() },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = mail::Failure::ConnectionLost,
            .errorPart = u"shutting down"_qs },
        Conversation { .name = "bye_during_search",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::says("t2 OK"),
                    Server::hears("t3 UID SEARCH UNSEEN"),
                    Server::says("* SEARCH 4\r\n* BYE autologout"), Server::closes() },
            .clientLines = Unseen,
            .count = 1,
            .failed = true,
            .failure = mail::Failure::ConnectionLost },
        Conversation { .name = "bye_during_fetch",
            .script = LoggedIn + examineAndSearch(" 9")
                + Steps { Server::hears("t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])"),
                    Server::says("* BYE going away"), Server::closes() },
            .clientLines
            = Unseen + Lines { "t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])" },
            .count = 1,
            .failed = true,
            .failure = mail::Failure::ConnectionLost },
        Conversation { .name = "bye_then_close_at_logout_is_a_clean_end",
            .script = LoggedIn + examineAndSearch("")
                + Steps { Server::hears("t4 LOGOUT"), Server::says("* BYE"), Server::closes() },
            .clientLines = Unseen + Lines { "t4 LOGOUT" } },
        Conversation { .name = "logout_refused_ends_the_whole_check",
            .script = LoggedIn + examineAndSearch("")
                + Steps { Server::hears("t4 LOGOUT"), Server::says("t4 NO not now") },
            .clientLines = Unseen + Lines { "t4 LOGOUT" },
            .closingFailed = true },
        Conversation { .name = "literal_of_2_gib_announced",
            .script = LoggedIn + examineAndSearch(" 9")
                + Steps { Server::hears("t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])"),
                    Server::says("* 1 FETCH (UID 9 BODY[HEADER.FIELDS (FROM SUBJECT)] "
                                 "{2147483648}"),
                    Server::endlessly(QByteArray(4096, 'x')) },
            .clientLines
            = Unseen + Lines { "t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])" },
            .count = 1,
            .failed = true,
            .failure = mail::Failure::BrokenReply },
        Conversation { .name = "negative_literal",
            .script = LoggedIn + examineAndSearch(" 9")
                + Steps { Server::hears("t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])"),
                    Server::says("* 1 FETCH (UID 9 BODY[HEADER.FIELDS (FROM SUBJECT)] {-1}") },
            .clientLines
            = Unseen + Lines { "t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])" },
            .count = 1,
            .failed = true,
            .failure = mail::Failure::BrokenReply },
        Conversation { .name = "non_numeric_literal",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::says("* FLAGS {many}") },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = mail::Failure::BrokenReply },
        Conversation { .name = "endless_line",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::sends("* OK "),
                    Server::endlessly(QByteArray(4096, 'x')) },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = mail::Failure::BrokenReply },
        Conversation { .name = "untagged_exists_flood_ends_at_the_step_limit",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::endlessly(ExistsFlood) },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = mail::Failure::TimedOut,
            .replyTimeout = 1s },
        Conversation { .name = "silent_server_times_out",
            .script = LoggedIn + Steps { Server::hears("t2 EXAMINE INBOX") },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = mail::Failure::TimedOut,
            .replyTimeout = 500ms },
        Conversation { .name = "answer_to_another_tag",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"), Server::says("t7 OK"),
                    Server::closes() },
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = mail::Failure::BrokenReply }));

// A server that stops offering STARTTLS after it completed it once is a downgrade: the
// password is not sent, and the account says why in the words POP3 accounts use for STLS.
TEST(ImapClient, StartTlsRemovedKeepsThePassword)
{
    Server server(greeting() + goodbye(1));
    imap::Client client;
    mail::HeaderHolder holder;
    QSignalSpy finished(&client, &imap::Client::finished);
    client.check(
        { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs }, holder, { true, {} });
    ASSERT_TRUE(finished.wait(10000));
    const auto outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_EQ(outcome.failure, mail::Failure::UpgradeRemoved);
    EXPECT_EQ(
        failureReason(outcome), u"le serveur ne propose plus STARTTLS, mot de passe non envoyé"_qs);
    EXPECT_EQ(server.clientLines(), Lines { "t1 LOGOUT" });
}

TEST(ImapClient, PopAddressIsNotAnImapAccount)
{
    imap::Client client;
    mail::HeaderHolder holder;
    QSignalSpy finished(&client, &imap::Client::finished);
    client.check({ u"127.0.0.1:1"_qs, u"anna"_qs, u"secret"_qs }, holder);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(
        finished.front().front().value<mail::Outcome>().failure, mail::Failure::InvalidAddress);
}

} // namespace

namespace {

// Watching: the conversation up to IDLE, and what the server says then.
struct Watch
{
    const char *name;
    Steps script {};
    Lines clientLines {};
    int arrivals = 0; // mailArrived() signals
    bool ends = false; // the watch ends with a failed outcome within a second
    std::chrono::milliseconds renewal = 10s;
};

void PrintTo(const Watch &watch, std::ostream *out)
{
    *out << watch.name;
}

Steps upToIdle(const QByteArray &capabilities = "IMAP4rev1 AUTH=PLAIN SASL-IR IDLE")
{
    return greeting(capabilities)
        + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain), Server::says("t1 OK"),
              Server::hears("t2 EXAMINE INBOX"), Server::says("* 4 EXISTS\r\nt2 OK [READ-ONLY]") };
}

const Lines WatchLines { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX", "t3 IDLE" };

class ImapWatch : public ::testing::TestWithParam<Watch>
{
};

TEST_P(ImapWatch, TellsOfNewMailOnly)
{
    const Watch &expected = GetParam();
    Server server(expected.script);
    imap::Client client;
    client.setReplyTimeout(500ms);
    client.setIdleRenewal(expected.renewal);
    QSignalSpy arrived(&client, &imap::Client::mailArrived);
    QSignalSpy finished(&client, &imap::Client::finished);
    client.watch({ u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs });

    EXPECT_EQ(finished.wait(1000), expected.ends);
    QTest::qWait(100);
    EXPECT_EQ(arrived.size(), expected.arrivals);
    EXPECT_EQ(server.clientLines(), expected.clientLines);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    if (expected.ends) {
        EXPECT_TRUE(finished.front().front().value<mail::Outcome>().failed);
    }
    client.stop();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Scripted, ImapWatch,
    ::testing::Values(
        Watch { .name = "exists_raising_the_count_told_once_each",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* 4 EXISTS\r\n* 5 EXISTS\r\n* 5 RECENT\r\n* 6 EXISTS") },
            .clientLines = WatchLines,
            .arrivals = 2 },
        Watch { .name = "expunge_then_exists_back_to_the_same_count_is_new_mail",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* 2 EXPUNGE\r\n* 4 EXISTS") },
            .clientLines = WatchLines,
            .arrivals = 1 },
        Watch { .name = "flags_losing_seen_told_flags_with_seen_not",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* 3 FETCH (FLAGS (\\Seen))\r\n* 2 FETCH (FLAGS ())") },
            .clientLines = WatchLines,
            .arrivals = 1 },
        Watch { .name = "idle_renewed_with_done",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"), Server::hears("DONE"),
                    Server::says("t3 OK IDLE terminated"), Server::hears("t4 IDLE"),
                    Server::says("+ idling") },
            .clientLines = WatchLines + Lines { "DONE", "t4 IDLE" },
            .renewal = 700ms },
        Watch { .name = "idle_answered_but_never_idling_times_out",
            .script
            = upToIdle() + Steps { Server::hears("t3 IDLE"), Server::says("* OK still thinking") },
            .clientLines = WatchLines,
            .ends = true },
        Watch { .name = "bye_while_idling_ends_the_watch",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* BYE autologout"), Server::closes() },
            .clientLines = WatchLines,
            .ends = true },
        Watch { .name = "no_idle_capability_ends_the_watch",
            .script = upToIdle("IMAP4rev1 AUTH=PLAIN SASL-IR") + goodbye(3),
            .clientLines
            = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX", "t3 LOGOUT" },
            .ends = true }));

} // namespace
