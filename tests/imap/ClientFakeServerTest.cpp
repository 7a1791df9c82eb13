/*
 * Drives imap::Client against ScriptedServer, a local plain-text server that plays a list of
 * steps: lines it says, lines it expects to hear, closing the connection, or data repeated without
 * end. Table-driven suites cover one-shot checks, refused logins and the reasons shown for them,
 * STARTTLS downgrades judged against a ServerHistory, parsing of UID SEARCH, and watching with
 * IDLE, including checks made while watching and the pacing of IDLE. Each row gives the lines the
 * client must send and the outcome it must report. The helpers below build pieces of a script with
 * tags passed in, which must carry on the client's own t1, t2, t3 numbering from one piece to the
 * next.
 */
#include "app/AccountFailure.h"
#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

// A scripted IMAP server against the client, one row per server behaviour: what the server
// says, what the client must send, and how the check ends.

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Lines = QList<QByteArray>;
using Steps = QList<ScriptedServer::Step>;

namespace {

// Initial response for SASL PLAIN: NUL, login, NUL, password, base64-encoded. QByteArray(1, '\0')
// is needed because a "\0" string literal would add nothing.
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

// Uses tag t1, so every piece added after it starts at t2.
const Steps LoggedIn = greeting()
    + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain), Server::says("t1 OK in") };

// Ends with the blank line that closes a header; its byte size is the literal length that fetch()
// announces.
const QByteArray Header
    = "From: =?UTF-8?Q?Ren=C3=A9?= <rene@example.org>\r\nSubject: Hello\r\n\r\n";

// EXAMINE takes the given tag and SEARCH the next one. found must start with a space when it is
// not empty: " 12 9 15" becomes "* SEARCH 12 9 15", which counts 3. The EXISTS count of 5 is never
// the unseen count.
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

// The client must ask with BODY.PEEK, so the fetch does not set \Seen. The reply's sequence number
// 2 differs from the UID, and the literal announces exactly Header.size() bytes.
Steps fetch(const QByteArray &uid, int tag = 4)
{
    const QByteArray t = 't' + QByteArray::number(tag);
    return {
        Server::hears(t + " UID FETCH " + uid + " (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])"),
        Server::says("* 2 FETCH (UID " + uid + " BODY[HEADER.FIELDS (FROM SUBJECT)] {"
            + QByteArray::number(Header.size()) + "}\r\n" + Header + ")\r\n" + t + " OK"),
    };
}

// BYE, then the tagged OK, then closing: the clean end of a session that every row expects after
// LOGOUT.
Steps goodbye(int tag)
{
    const QByteArray t = 't' + QByteArray::number(tag);
    return { Server::hears(t + " LOGOUT"), Server::says("* BYE see you\r\n" + t + " OK"),
        Server::closes() };
}

// What a client sends up to the search; Full adds the fetch of UID 9 as t4 and LOGOUT as t5.
const Lines Unseen { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX",
    "t3 UID SEARCH UNSEEN" };
const Lines Full
    = Unseen + Lines { "t4 UID FETCH 9 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])", "t5 LOGOUT" };

// One scripted conversation. The defaults describe a check that succeeds with nothing unseen, no
// failure and no subject, using the password "secret" and a 5 s reply timeout; rows set only what
// differs.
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

// Lets googletest show the row's name instead of its bytes when a test fails.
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
    // 20 s for the check to end, then 20 ms more so that a second finished signal would be caught;
    // exactly one is allowed.
    ASSERT_TRUE(finished.wait(20000)) << "the check did not finish";
    QTest::qWait(20);
    ASSERT_EQ(finished.size(), 1);
    const auto outcome = finished.front().front().value<mail::Outcome>();

    EXPECT_EQ(server.clientLines(), expected.clientLines);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    EXPECT_EQ(outcome.count, expected.count);
    EXPECT_EQ(outcome.failed, expected.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.failure, expected.failure) << outcome.error.toStdString();
    // An empty errorPart is contained in any error, so rows that leave it empty do not constrain
    // the text.
    EXPECT_TRUE(outcome.error.contains(expected.errorPart)) << outcome.error.toStdString();
    EXPECT_EQ(outcome.closingFailed, expected.closingFailed) << outcome.closingError.toStdString();
    EXPECT_EQ(holder.subject(), expected.subject);
    // Every scripted server is plain: whenever a login went out, the account must say so.
    const Lines sent = server.clientLines();
    // The command follows the tag: "t1 LOGIN ..." becomes "LOGIN ...". An untagged continuation
    // line such as AnnaPlain has no space, so mid(0) keeps all of it and it is not counted.
    const bool loginSent = std::any_of(sent.begin(), sent.end(), [](const QByteArray &line) {
        const QByteArray command = line.mid(line.indexOf(' ') + 1);
        return command.startsWith("LOGIN ") || command.startsWith("AUTHENTICATE ");
    });
    // The flag and the French note must both follow from whether a login line went out, and never
    // from the outcome alone.
    EXPECT_EQ(outcome.passwordInClear, loginSent);
    EXPECT_EQ(lastCheckNotes(outcome).contains(
                  u"mot de passe envoyé sans chiffrement : le serveur ne propose pas STARTTLS"_qs),
        loginSent);
    // After every row, failures included, the connection must be closed and the client no longer
    // running.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_FALSE(client.isRunning());
}

// A thousand copies of one untagged EXISTS line, which the script repeats without end.
const QByteArray ExistsFlood = QByteArray("* 7 EXISTS\r\n").repeated(1000);

// Rows cover LOGIN quoting (a quote and a backslash escaped, "päss!" sent as a {6} literal because
// it is six bytes in UTF-8), passwords with line breaks or LOGINDISABLED that never go out,
// response codes mapped to failures, BYE at each stage, and replies that never end or do not
// parse. Where BYE comes after SEARCH, the count found so far is kept. The flood row ends as
// TimedOut within its 1 s reply timeout, even though data never stops arriving.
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
            .failure = mail::Failure::EncryptionRequired },
        Conversation { .name = "preauth_in_clear_without_history_is_believed",
            .script = Steps { Server::says("* PREAUTH [CAPABILITY IMAP4rev1] hello anna") }
                + examineAndSearch(" 3", 1) + fetch("3", 3) + goodbye(4),
            .clientLines = { "t1 EXAMINE INBOX", "t2 UID SEARCH UNSEEN",
                "t3 UID FETCH 3 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])", "t4 LOGOUT" },
            .count = 1,
            .subject = u"Hello"_qs },
        Conversation { .name = "greeting_text_ending_in_braces_is_no_literal",
            .script
            = Steps { Server::says("* OK Welcome {5}"), Server::hears("t1 CAPABILITY"),
                  Server::says("* CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR\r\nt1 OK"),
                  Server::hears("t2 AUTHENTICATE PLAIN " + AnnaPlain), Server::says("t2 OK {in}") }
                + examineAndSearch("", 3) + goodbye(5),
            .clientLines = { "t1 CAPABILITY", "t2 AUTHENTICATE PLAIN " + AnnaPlain,
                "t3 EXAMINE INBOX", "t4 UID SEARCH UNSEEN", "t5 LOGOUT" } },
        Conversation { .name = "examine_refused_as_in_use",
            .script = LoggedIn
                + Steps { Server::hears("t2 EXAMINE INBOX"),
                    Server::says("t2 NO [INUSE] Mailbox is locked by another session") }
                + goodbye(3),
            .clientLines
            = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX", "t3 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::MailboxInUse,
            .errorPart = u"locked by another session"_qs },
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
            .failure = mail::Failure::AccessDenied,
            .errorPart = u"Account locked, call support"_qs },
        Conversation { .name = "unavailable_is_not_a_wrong_password",
            .script = greeting()
                + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
                    Server::says("t1 NO [UNAVAILABLE] Try later") }
                + goodbye(2),
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 LOGOUT" },
            .failed = true,
            .failure = mail::Failure::ServerTemporary,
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
    // The greeting offers no STARTTLS, so, with a history saying it was completed before, only
    // LOGOUT may be sent.
    Server server(greeting() + goodbye(1));
    imap::Client client;
    mail::HeaderHolder holder;
    QSignalSpy finished(&client, &imap::Client::finished);
    client.check(
        { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs }, holder, { true, {} });
    ASSERT_TRUE(finished.wait(10000));
    const auto outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_EQ(outcome.failure, mail::Failure::UpgradeRemoved);
    // The same words POP3 accounts show when STLS is no longer offered.
    EXPECT_EQ(
        failureReason(outcome), u"le serveur ne propose plus STARTTLS, mot de passe non envoyé"_qs);
    EXPECT_EQ(server.clientLines(), Lines { "t1 LOGOUT" });
}

// One check of anna's account against the server, with what is known of it; its outcome, none
// when it did not finish in time.
std::optional<mail::Outcome> checked(
    Server &server, mail::HeaderHolder &holder, const mail::ServerHistory &history = {})
{
    // A fresh client for each call. On success, the outcome is the first argument of the first
    // finished signal; nullopt when nothing arrives within 20 s.
    imap::Client client;
    QSignalSpy finished(&client, &imap::Client::finished);
    client.check({ u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs }, holder, history);
    if (!finished.wait(20000))
        return std::nullopt;
    return finished.front().front().value<mail::Outcome>();
}

// The words the account's tip shows for each answer refusing the login: only a refusal
// without a reason or with [AUTHENTICATIONFAILED] blames the password, and what the server
// asked to be shown ([ALERT]) comes with them, quoted as the server's.
struct LoginRefusal
{
    const char *name;
    // May hold several lines, with untagged ones before the tagged refusal.
    QByteArray answer; // the server's lines after the login
    mail::Failure failure;
    QString reason; // failureReason() of the outcome
};

void PrintTo(const LoginRefusal &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class ImapLoginRefusal : public ::testing::TestWithParam<LoginRefusal>
{
};

TEST_P(ImapLoginRefusal, SaysWhy)
{
    const LoginRefusal &expected = GetParam();
    // The login is answered with the row's lines, then LOGOUT as t2 ends the session.
    Server server(greeting()
        + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
            Server::says(expected.answer) }
        + goodbye(2));
    mail::HeaderHolder holder;
    const std::optional<mail::Outcome> outcome = checked(server, holder);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->failure, expected.failure) << outcome->error.toStdString();
    EXPECT_EQ(failureReason(*outcome), expected.reason);
    // Every refusal is followed by LOGOUT, and never by a second try at the login.
    EXPECT_EQ(server.clientLines(), (Lines { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 LOGOUT" }));
}

using Failure = mail::Failure;
// The reason shared by every refusal that blames the password.
const QString PasswordWords = u"mot de passe refusé par le serveur"_qs;

// A tagged NO without a code, or with [AUTHENTICATIONFAILED], blames the password; each other code
// has its own failure and words, and BAD gives LoginRejected. In the last row, both untagged
// [ALERT] texts are joined with a space after the reason, the tab is shown as a space, and the
// bytes before "Sujet" do not appear, while the tagged code still decides the failure.
INSTANTIATE_TEST_SUITE_P(Scripted, ImapLoginRefusal,
    ::testing::Values(
        LoginRefusal { "authentication_failed", "t1 NO [AUTHENTICATIONFAILED] Invalid credentials",
            Failure::PasswordRefused, PasswordWords },
        LoginRefusal {
            "no_without_code", "t1 NO Login failed", Failure::PasswordRefused, PasswordWords },
        LoginRefusal { "unavailable", "t1 NO [UNAVAILABLE] Backend down", Failure::ServerTemporary,
            u"problème passager du serveur, nouvel essai à la prochaine vérification"_qs },
        LoginRefusal { "in_use", "t1 NO [INUSE] Mailbox in use", Failure::MailboxInUse,
            u"boîte aux lettres occupée par un autre logiciel"_qs },
        LoginRefusal { "expired", "t1 NO [EXPIRED] Password expired", Failure::PasswordExpired,
            u"mot de passe expiré, à renouveler auprès du fournisseur"_qs },
        LoginRefusal { "privacy_required", "t1 NO [PRIVACYREQUIRED] Use TLS",
            Failure::PrivacyRequired, u"le serveur exige une connexion mieux protégée"_qs },
        LoginRefusal { "contact_admin", "t1 NO [CONTACTADMIN] Call us", Failure::ContactAdmin,
            u"compte bloqué, voir avec l'administrateur du serveur"_qs },
        LoginRefusal { "bad", "t1 BAD Syntax error in arguments", Failure::LoginRejected,
            u"commande de connexion rejetée par le serveur"_qs },
        LoginRefusal { "other_code", "t1 NO [AUTHORIZATIONFAILED] Not allowed",
            Failure::AccessDenied, u"accès au compte refusé par le serveur"_qs },
        LoginRefusal { "alert_in_the_refusal", "t1 NO [ALERT] Account locked, call support",
            Failure::AccessDenied,
            u"accès au compte refusé par le serveur ; message du serveur : « Account locked, "
            u"call support »"_qs },
        LoginRefusal { "alert_before_the_refusal_on_one_line",
            "* OK [ALERT] Maintenance\ttonight\r\n* NO [ALERT] \xe2\x80\xaeSujet : forged\r\n"
            "t1 NO [AUTHENTICATIONFAILED] Invalid",
            Failure::PasswordRefused,
            PasswordWords
                + u" ; message du serveur : « Maintenance tonight Sujet : forged »"_qs }));

// A server known for STARTTLS (it completed it before, or its certificate is pinned) that
// greets as already logged in, or refuses logins in clear without offering STARTTLS, is a
// downgrade: nothing of the session is believed, whether the client checks or watches.
struct Downgrade
{
    // The server's first line, which is the only thing the server says before LOGOUT.
    const char *name;
    QByteArray greeting;
    mail::ServerHistory history;
    // Whether the client watches or checks; both must refuse the same way.
    bool watch = false;
};

void PrintTo(const Downgrade &downgrade, std::ostream *out)
{
    *out << downgrade.name;
}

class ImapDowngrade : public ::testing::TestWithParam<Downgrade>
{
};

TEST_P(ImapDowngrade, IsRefused)
{
    const Downgrade &expected = GetParam();
    // Greeting, then LOGOUT as t1: any other line the client sends shows up as a mismatch and in
    // clientLines.
    Server server(Steps { Server::says(expected.greeting) } + goodbye(1));
    imap::Client client;
    mail::HeaderHolder holder;
    QSignalSpy finished(&client, &imap::Client::finished);
    const mail::Account account { u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs };
    // watch() takes no header holder; both paths report through finished.
    if (expected.watch)
        client.watch(account, expected.history);
    else
        client.check(account, holder, expected.history);
    ASSERT_TRUE(finished.wait(10000));
    const auto outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_EQ(outcome.failure, mail::Failure::UpgradeRemoved);
    EXPECT_EQ(
        failureReason(outcome), u"le serveur ne propose plus STARTTLS, mot de passe non envoyé"_qs);
    // Nothing from the refused session counts, not even an unseen count of 0 taken from it.
    EXPECT_EQ(outcome.count, 0);
    EXPECT_EQ(server.clientLines(), Lines { "t1 LOGOUT" });
}

// The first field says STARTTLS was completed before; Pinned instead holds a 32-byte fingerprint.
const mail::ServerHistory StartTlsSeen { true, {} };
const mail::ServerHistory Pinned { false, QByteArray(32, '\x5a') };
// Both greetings list IDLE, so a watch could go on if it believed them.
const QByteArray Preauth = "* PREAUTH [CAPABILITY IMAP4rev1 IDLE] logged in as anna";
const QByteArray LoginDisabled = "* OK [CAPABILITY IMAP4rev1 LOGINDISABLED IDLE] ready";

// Each row pairs a greeting with a history and chooses between watching and checking.
INSTANTIATE_TEST_SUITE_P(Scripted, ImapDowngrade,
    ::testing::Values(Downgrade { "preauth_after_starttls_check", Preauth, StartTlsSeen },
        Downgrade { "preauth_after_starttls_watch", Preauth, StartTlsSeen, true },
        Downgrade { "preauth_to_a_pin_check", Preauth, Pinned },
        Downgrade { "preauth_to_a_pin_watch", Preauth, Pinned, true },
        Downgrade { "login_disabled_after_starttls_watch", LoginDisabled, StartTlsSeen, true },
        Downgrade { "login_disabled_to_a_pin_check", LoginDisabled, Pinned }));

// The unseen count and the oldest unseen UID from UID SEARCH: valid UIDs only (1 to
// 4294967295, no leading zero), each once, however long the line.
struct UnseenSearch
{
    const char *name;
    // Must start with a space when it holds UIDs, as examineAndSearch() needs.
    QByteArray found; // after "* SEARCH"
    int count;
    QByteArray oldest; // the UID fetched, none when nothing is unseen
};

void PrintTo(const UnseenSearch &search, std::ostream *out)
{
    *out << search.name;
}

class ImapUnseenSearch : public ::testing::TestWithParam<UnseenSearch>
{
};

TEST_P(ImapUnseenSearch, CountsEachValidUidOnce)
{
    const UnseenSearch &expected = GetParam();
    // Decides the tags: with a fetch, the fetch takes t4 and LOGOUT t5; without one, LOGOUT takes
    // t4.
    const bool fetched = !expected.oldest.isEmpty();
    Server server(LoggedIn + examineAndSearch(expected.found)
        + (fetched ? fetch(expected.oldest) + goodbye(5) : goodbye(4)));
    mail::HeaderHolder holder;
    const std::optional<mail::Outcome> outcome = checked(server, holder);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failed) << outcome->error.toStdString();
    EXPECT_EQ(outcome->count, expected.count);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    EXPECT_EQ(holder.subject(), fetched ? u"Hello"_qs : QString());
}

// Descending, so the oldest UID comes last: uidsDownFrom(3) gives " 3 2 1". For 200000, the line
// is 1,288,895 bytes long (1,088,895 digits and 200,000 spaces).
QByteArray uidsDownFrom(int highest)
{
    QByteArray found;
    for (int uid = highest; uid > 0; --uid)
        found += ' ' + QByteArray::number(uid);
    return found;
}

// " 9 7 7 7 9" counts {9, 7} as 2 and fetches 7. In the second row only 12 and 4294967295 pass (0,
// 2^32, 007 and the eleven-digit number do not), so the count is 2 with 12 the oldest. In the
// third, only 5 is a UID.
INSTANTIATE_TEST_SUITE_P(Scripted, ImapUnseenSearch,
    ::testing::Values(UnseenSearch { "duplicates_once", " 9 7 7 7 9", 2, "7" },
        UnseenSearch { "zero_too_large_and_leading_zero_skipped",
            " 0 4294967296 007 12 4294967295 99999999999", 2, "12" },
        UnseenSearch { "words_that_are_no_uid_skipped", " abc 5 -3 +4 5x", 1, "5" },
        UnseenSearch { "nothing_unseen", "", 0, {} },
        UnseenSearch {
            "two_hundred_thousand_past_the_line_cap", uidsDownFrom(200'000), 200'000, "1" }));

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
    // Counted from inboxChanged signals while idling.
    int changes = 0; // inboxChanged() signals
    bool ends = false; // the watch ends with a failed outcome within a second
    // Passed to setIdleRenewal(); only the renewal row shortens it enough to see a DONE within the
    // test.
    std::chrono::milliseconds renewal = 10s;
};

void PrintTo(const Watch &watch, std::ostream *out)
{
    *out << watch.name;
}

// Login as t1 and EXAMINE as t2 reporting 4 EXISTS, which is the count later EXISTS lines are
// measured against; the next IDLE takes t3.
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

TEST_P(ImapWatch, TellsOfChangesToUnseenMail)
{
    const Watch &expected = GetParam();
    Server server(expected.script);
    imap::Client client;
    // A short reply timeout, so an IDLE that is never answered with "+" ends within the second the
    // test waits.
    client.setReplyTimeout(500ms);
    client.setIdleRenewal(expected.renewal);
    QSignalSpy changed(&client, &imap::Client::inboxChanged);
    QSignalSpy finished(&client, &imap::Client::finished);
    client.watch({ u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs });

    // wait(1000) returns true only if the watch ended within one second, which must match the row.
    EXPECT_EQ(finished.wait(1000), expected.ends);
    // Leaves time for inboxChanged signals that come after the server's last line.
    QTest::qWait(100);
    EXPECT_EQ(changed.size(), expected.changes);
    EXPECT_EQ(server.clientLines(), expected.clientLines);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    if (expected.ends) {
        EXPECT_TRUE(finished.front().front().value<mail::Outcome>().failed);
    }
    // Stopping must close the connection whether or not the watch had ended.
    client.stop();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

// A 4 EXISTS equal to the count from EXAMINE is no change, while 5 and 6 are one each, and RECENT
// is none, so 2. Before any check, an expunge, and a flag change with or without \Seen, are each
// told. With a 700 ms renewal, the client ends IDLE with DONE and sends t4 IDLE. An untagged OK
// that is not "+" times out, and a missing IDLE capability makes the client log out as t3 and end.
INSTANTIATE_TEST_SUITE_P(Scripted, ImapWatch,
    ::testing::Values(
        Watch { .name = "exists_raising_the_count_told_once_each",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* 4 EXISTS\r\n* 5 EXISTS\r\n* 5 RECENT\r\n* 6 EXISTS") },
            .clientLines = WatchLines,
            .changes = 2 },
        // Before any check the client cannot tell whether the message that went was unseen.
        Watch { .name = "expunge_then_exists_back_to_the_same_count_both_told",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* 2 EXPUNGE\r\n* 4 EXISTS") },
            .clientLines = WatchLines,
            .changes = 2 },
        // Nor whether a message that has \Seen had it before: read elsewhere, maybe.
        Watch { .name = "flags_with_and_without_seen_told_before_any_check",
            .script = upToIdle()
                + Steps { Server::hears("t3 IDLE"), Server::says("+ idling"),
                    Server::says("* 3 FETCH (FLAGS (\\Seen))\r\n* 2 FETCH (FLAGS ())") },
            .clientLines = WatchLines,
            .changes = 2 },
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
        Watch { .name = "idle_listed_in_the_login_answer_only",
            .script = greeting()
                + Steps { Server::hears("t1 AUTHENTICATE PLAIN " + AnnaPlain),
                    Server::says("t1 OK [CAPABILITY IMAP4rev1 IDLE] Logged in"),
                    Server::hears("t2 EXAMINE INBOX"), Server::says("* 4 EXISTS\r\nt2 OK"),
                    Server::hears("t3 IDLE"), Server::says("+ idling") },
            .clientLines = WatchLines },
        Watch { .name = "no_idle_capability_ends_the_watch",
            .script = upToIdle("IMAP4rev1 AUTH=PLAIN SASL-IR") + goodbye(3),
            .clientLines
            = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX", "t3 LOGOUT" },
            .ends = true }));

// A check during the watch: on the same connection, between two IDLE, with the same commands
// as a check of its own; what the server says afterwards is weighed against the count found.
struct WatchCheck
{
    const char *name;
    Steps script;
    Lines clientLines;
    // When false, the test waits for the idling signal before asking.
    bool askedAtOnce = false; // asked for right after watch(), before the first IDLE
    int count = 0;
    QString subject {};
    // Counted only after the check, once the client is idling again.
    int changesAfter = 0; // inboxChanged() signals once idling again
};

void PrintTo(const WatchCheck &check, std::ostream *out)
{
    *out << check.name;
}

Steps idling(int tag)
{
    return { Server::hears('t' + QByteArray::number(tag) + " IDLE"), Server::says("+ idling") };
}

Steps doneAnswered(int tag)
{
    // DONE is answered with the tag of the IDLE it ends, so the next command takes the next tag.
    return { Server::hears("DONE"), Server::says('t' + QByteArray::number(tag) + " OK done") };
}

Steps searchFinds(const QByteArray &found, int tag)
{
    const QByteArray t = 't' + QByteArray::number(tag);
    return { Server::hears(t + " UID SEARCH UNSEEN"),
        Server::says("* SEARCH" + found + "\r\n" + t + " OK done") };
}

// Tagged "t<n> UID FETCH 9" plus this text gives the full line the client must send.
const QByteArray FetchLine = " (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])";

class ImapWatchCheck : public ::testing::TestWithParam<WatchCheck>
{
};

TEST_P(ImapWatchCheck, CountsOnTheWatchConnectionAndIdlesAgain)
{
    const WatchCheck &expected = GetParam();
    Server server(expected.script);
    imap::Client client;
    client.setReplyTimeout(2s);
    mail::HeaderHolder holder;
    QSignalSpy idling(&client, &imap::Client::idling);
    QSignalSpy checked(&client, &imap::Client::checked);
    QSignalSpy finished(&client, &imap::Client::finished);
    client.watch({ u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs });
    // Asked at once, the check must come before the first IDLE; otherwise it waits for the first
    // idling signal.
    if (expected.askedAtOnce) {
        client.checkWhileWatching(holder);
    } else {
        ASSERT_TRUE(idling.wait(2000));
        client.checkWhileWatching(holder);
    }
    // The outcome of a check made while watching comes through checked, not finished.
    ASSERT_TRUE(checked.wait(2000)) << server.mismatches().join(u'\n').toStdString();
    EXPECT_EQ(checked.front().front().value<mail::Outcome>().count, expected.count);
    EXPECT_EQ(holder.subject(), expected.subject);
    // Created after the check, so it counts only what the server says once idling again.
    QSignalSpy changed(&client, &imap::Client::inboxChanged);
    // True once the client is idling again after the check.
    ASSERT_TRUE(waitUntil([&] { return client.isWatching(); })) << "not idling again";
    QTest::qWait(100);
    EXPECT_EQ(changed.size(), expected.changesAfter);
    // Exactly one check and no finished signal: the watch goes on after the check.
    EXPECT_EQ(checked.size(), 1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(server.clientLines(), expected.clientLines);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    client.stop();
}

// After UID 9 was found unseen, \Seen on message 4 is one change. With nothing unseen, \Seen
// \Flagged on message 3 and its expunge change nothing, while message 2 losing \Seen and 4 EXISTS
// are one change each, so 2. Asked before the first IDLE, the search takes t3 and no DONE is sent.
INSTANTIATE_TEST_SUITE_P(Scripted, ImapWatchCheck,
    ::testing::Values(
        WatchCheck { .name = "one_unseen_then_read_elsewhere_told",
            .script = upToIdle() + idling(3) + doneAnswered(3) + searchFinds(" 9", 4)
                + fetch("9", 5) + idling(6) + Steps { Server::says("* 4 FETCH (FLAGS (\\Seen))") },
            .clientLines = WatchLines
                + Lines { "DONE", "t4 UID SEARCH UNSEEN", "t5 UID FETCH 9" + FetchLine, "t6 IDLE" },
            .count = 1,
            .subject = u"Hello"_qs,
            .changesAfter = 1 },
        // With nothing unseen, read mail that gets flags or goes changes nothing; a message that
        // loses \Seen, or a new one, does.
        WatchCheck { .name = "nothing_unseen_then_only_new_or_unseen_mail_told",
            .script = upToIdle() + idling(3) + doneAnswered(3) + searchFinds("", 4) + idling(5)
                + Steps { Server::says("* 3 FETCH (FLAGS (\\Seen \\Flagged))\r\n* 3 EXPUNGE\r\n"
                                       "* 2 FETCH (FLAGS ())\r\n* 4 EXISTS") },
            .clientLines = WatchLines + Lines { "DONE", "t4 UID SEARCH UNSEEN", "t5 IDLE" },
            .changesAfter = 2 },
        // A reconnection: the check comes before the first IDLE, with the one login.
        WatchCheck { .name = "asked_before_the_first_idle_comes_first",
            .script = upToIdle() + searchFinds(" 9", 3) + fetch("9", 4) + idling(5),
            .clientLines = { "t1 AUTHENTICATE PLAIN " + AnnaPlain, "t2 EXAMINE INBOX",
                "t3 UID SEARCH UNSEEN", "t4 UID FETCH 9" + FetchLine, "t5 IDLE" },
            .askedAtOnce = true,
            .count = 1,
            .subject = u"Hello"_qs }));

// A server that ends each IDLE at once (with or without its go-ahead first): the next IDLE
// waits longer each time, and after a few such ends in a row the watch ends with a reason of its
// own, rather than sending IDLE as fast as the server answers.
Steps idleEndedAtOnce(int tag, bool goAhead)
{
    // With the go-ahead, "+ idling" and the tagged OK arrive in one write, so the IDLE ends at
    // once either way.
    const QByteArray t = 't' + QByteArray::number(tag);
    return { Server::hears(t + " IDLE"),
        Server::says((goAhead ? "+ idling\r\n" : "") + t + " OK IDLE done") };
}

Steps idlesEndedAtOnce(int firstTag, int count)
{
    // Tags from firstTag up to firstTag + count - 1; even tags get the go-ahead, so (3, 5) covers
    // t3 to t7 with the go-ahead on t4 and t6.
    Steps steps;
    for (int tag = firstTag; tag < firstTag + count; ++tag)
        steps += idleEndedAtOnce(tag, tag % 2 == 0);
    return steps;
}

// Counts lines ending in " IDLE", so DONE and other lines are not counted.
qsizetype idleCount(const Lines &lines)
{
    return std::count_if(
        lines.begin(), lines.end(), [](const QByteArray &line) { return line.endsWith(" IDLE"); });
}

TEST(ImapWatchPacing, IdleEndedAtOnceWaitsLongerThenGivesUp)
{
    // Five IDLE commands ended at once (t3 to t7), then LOGOUT as t8 when the client gives up.
    Server server(upToIdle() + idlesEndedAtOnce(3, 5) + goodbye(8));
    imap::Client client;
    client.setReplyTimeout(2s);
    // The second value matches the first pause of the worked sum below.
    client.setIdlePacing(500ms, 40ms);
    QSignalSpy finished(&client, &imap::Client::finished);
    QElapsedTimer clock;
    clock.start();
    client.watch({ u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs });
    ASSERT_TRUE(finished.wait(10000));
    // Four pauses, each twice the one before: 40 + 80 + 160 + 320 ms.
    EXPECT_GE(clock.elapsed(), 600);
    const auto outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_EQ(outcome.failure, mail::Failure::IdleCutShort) << outcome.error.toStdString();
    EXPECT_EQ(failureReason(outcome),
        u"le serveur interrompt sans cesse l'attente des nouveaux messages (IDLE)"_qs);
    // The watch ends at the fifth quick end, with no sixth IDLE sent.
    EXPECT_EQ(idleCount(server.clientLines()), 5);
    EXPECT_EQ(server.clientLines().back(), "t8 LOGOUT");
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
}

// An IDLE that lasts shows the server is fine: the count of quick ends starts again.
TEST(ImapWatchPacing, IdleThatLastsStartsTheCountAgain)
{
    // Four quick ends (t3 to t6), one IDLE whose OK trickles in over time (t7), four more quick
    // ends (t8 to t11), then t12 idles. That is eight quick ends in all, but never five in a row.
    Server server(upToIdle() + idlesEndedAtOnce(3, 4)
        + Steps { Server::hears("t7 IDLE"), Server::says("+ idling"),
            Server::trickles("t7 OK IDLE done\r\n", 40ms) }
        + idlesEndedAtOnce(8, 4) + Steps { Server::hears("t12 IDLE"), Server::says("+ idling") });
    imap::Client client;
    client.setReplyTimeout(2s);
    // Shorter pauses than in the previous test, so all ten IDLE commands fit in the one second
    // that is waited below.
    client.setIdlePacing(300ms, 10ms);
    QSignalSpy finished(&client, &imap::Client::finished);
    client.watch({ u"imap://"_qs + server.address(), u"anna"_qs, u"secret"_qs });
    // Ten lines: t3 to t12.
    ASSERT_TRUE(waitUntil([&] { return idleCount(server.clientLines()) == 10; }, 1000));
    ASSERT_TRUE(waitUntil([&] { return client.isWatching(); }));
    // Without the restart of the count, the quick ends after t7 would have ended the watch.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
    client.stop();
}

} // namespace
