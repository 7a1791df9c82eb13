/*
 * Drives the IMAP and POP3 clients through scripted conversations in which the account signs in
 * with an access token, then checks every line the client sent and the outcome it reported. Each
 * Conversation row holds the server's script, the client lines expected in order, the expected
 * failure and whether the server speaks TLS. TokenConversation::check builds a server and an
 * account from the row, fills the port-dependent OAUTHBEARER message into the script and the
 * expected lines, and runs the matching client until it emits finished. TokenCheck runs a single
 * check, and TokenWatch runs the IMAP watch that ends in IDLE. The plain tests at the end call the
 * failure texts and the token-mechanism helpers directly.
 */
#include "app/AccountFailure.h"
#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "mail/TokenMechanism.h"
#include "pop3/Client.h"
#include "support/PeerCertificates.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Access tokens against scripted servers, for what Dovecot never says: Microsoft's bare refusal,
// Exchange's goodbye when a token expires, servers without a token mechanism or without TLS.
// Each row reads as the conversation, over implicit TLS with a certificate the user trusted
// unless it says otherwise.

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Lines = QList<QByteArray>;
using Steps = QList<ScriptedServer::Step>;
using mail::Failure;

namespace {

const QString Login = u"anna@example.org"_qs;
// The token holds the punctuation a bearer token may carry, so every row also shows that it goes
// out unchanged; isSendableToken must accept it.
const QString Token = u"ya29.a0-token_of~anna/+="_qs;

// The XOAUTH2 message has no port in it, so it is built once: "user=" login, 0x01, "auth=Bearer "
// token, two 0x01, all in base64 on one line. It must spell Login and Token exactly as accountFor
// sets them.
const QByteArray XOAuth2Message = QByteArray("user=anna@example.org\x01"
                                             "auth=Bearer ya29.a0-token_of~anna/+=\x01\x01")
                                      .toBase64();
// The OAUTHBEARER message names the server's port: rows hold this mark in its place.
const QByteArray OAuthBearerMark = "<OAUTHBEARER message>";

QByteArray oauthBearerMessage(quint16 port)
{
    return ("n,a=anna@example.org,\x01host=127.0.0.1\x01port=" + QByteArray::number(port)
        + "\x01"
          "auth=Bearer ya29.a0-token_of~anna/+=\x01\x01")
        .toBase64();
}

// The challenge with which servers refuse a token (RFC 7628): JSON, in base64.
const QByteArray ErrorChallenge = "+ "
    + QByteArray(R"({"status":"401","schemes":"bearer","scope":"https://mail.example/"})")
          .toBase64();

// IMAP

Steps imapGreeting(const QByteArray &capabilities)
{
    // Capabilities come in the greeting's response code, so rows expect no CAPABILITY command and
    // the client's first line is tag t1.
    return { Server::says("* OK [CAPABILITY IMAP4rev1 " + capabilities + "] ready") };
}

Steps imapEmptyInbox(int tag)
{
    // Uses two consecutive tags: imapEmptyInbox(2) expects t2 EXAMINE and t3 UID SEARCH, which is
    // why the rows that use it end with imapLogout(4).
    const QByteArray examine = 't' + QByteArray::number(tag);
    const QByteArray search = 't' + QByteArray::number(tag + 1);
    return { Server::hears(examine + " EXAMINE INBOX"),
        Server::says("* 0 EXISTS\r\n" + examine + " OK"),
        Server::hears(search + " UID SEARCH UNSEEN"),
        Server::says("* SEARCH\r\n" + search + " OK") };
}

Steps imapLogout(int tag)
{
    const QByteArray t = 't' + QByteArray::number(tag);
    // The tagged OK follows the untagged BYE, and then the server closes, so the client's own
    // close must not count as a failure.
    return { Server::hears(t + " LOGOUT"), Server::says("* BYE\r\n" + t + " OK"),
        Server::closes() };
}

// POP3

Steps pop3Greeting(const QByteArray &sasl)
{
    // The sasl argument is a whole capability line such as "SASL PLAIN XOAUTH2"; the CAPA reply
    // ends with the lone "." of a POP3 multi-line answer.
    return { Server::says("+OK ready"), Server::hears("CAPA"),
        Server::says("+OK\r\nUSER\r\n" + sasl + "\r\n.") };
}

Steps pop3Quit()
{
    return { Server::hears("QUIT"), Server::says("+OK bye"), Server::closes() };
}

// One scripted conversation. Its defaults describe a successful IMAP token sign-in over TLS, so
// each row names only what differs.
struct Conversation
{
    const char *name;
    mail::Protocol protocol = mail::Protocol::Imap;
    // Steps may hold OAuthBearerMark, which is replaced once the port is known.
    Steps script {};
    // Every line the client must send, in order; it is compared as a whole, so an extra or missing
    // line fails the row.
    Lines clientLines {};
    bool failed = false;
    Failure failure = Failure::None;
    // Empty by default, and QString::contains of an empty string is true, so a row without it
    // accepts any error text.
    QString errorPart {};
    // False gives a server without a certificate and an account with no TLS scheme.
    bool tls = true;
    mail::SignIn signIn = mail::SignIn::AccessToken;
};

// Becomes the suffix of each test's name, so names must be unique within a suite and use only
// letters, digits and underscores.
std::string rowName(const ::testing::TestParamInfo<Conversation> &row)
{
    return row.param.name;
}

// Google Test finds this by argument-dependent lookup and prints only the row's name, instead of
// dumping the struct's bytes when a row fails.
void PrintTo(const Conversation &conversation, std::ostream *out)
{
    *out << conversation.name;
}

// Takes the list by value, so the row's own lines keep the mark for the next run; every occurrence
// in a line is replaced.
QList<QByteArray> withPort(QList<QByteArray> lines, quint16 port)
{
    for (QByteArray &line : lines)
        line.replace(OAuthBearerMark, oauthBearerMessage(port));
    return lines;
}

Steps withPort(Steps steps, quint16 port)
{
    // Replaces the mark in what the server hears as well as in what it says.
    for (ScriptedServer::Step &step : steps)
        step.bytes.replace(OAuthBearerMark, oauthBearerMessage(port));
    return steps;
}

PeerCertificates::Peer &peer()
{
    static PeerCertificates certificates;
    static PeerCertificates::Peer made
        = certificates.make(u"IP:127.0.0.1"_qs, u"20200101000000Z"_qs, u"20991231000000Z"_qs);
    return made;
}

std::unique_ptr<Server> serverFor(const Conversation &row)
{
    // The script is not given here, because it needs the server's port, which exists only once the
    // server is made.
    return row.tls ? std::make_unique<Server>(Steps {}, peer().server)
                   : std::make_unique<Server>(Steps {});
}

mail::Account accountFor(const Conversation &row, const Server &server)
{
    const bool imap = row.protocol == mail::Protocol::Imap;
    // A POP3 account without TLS gets no scheme at all, only the bare address.
    const QString scheme = imap ? (row.tls ? u"imaps://"_qs : u"imap://"_qs)
                                : (row.tls ? u"pop3s://"_qs : QString());
    mail::Account account { scheme + server.address(), Login, u"secret"_qs, false, row.signIn };
    // Only token rows get a token. Password rows sign in with "secret", the password PlainLogin
    // encodes.
    if (row.signIn == mail::SignIn::AccessToken)
        account.accessToken = Token;
    return account;
}

template <class Client>
mail::Outcome run(const mail::Account &account, const mail::ServerHistory &history, bool watch)
{
    Client client;
    // The 10 s reply time-out is shorter than the 20 s wait below, so a stalled exchange ends
    // through the client's own time-out before the wait gives up.
    client.setReplyTimeout(10s);
    mail::HeaderHolder holder;
    // The spy must exist before check or watch starts, or a finished signal emitted early would be
    // missed.
    QSignalSpy finished(&client, &Client::finished);
    // Only the IMAP client can watch; the POP3 client always checks, whatever watch says.
    if constexpr (std::is_same_v<Client, imap::Client>) {
        if (watch)
            client.watch(account, history);
        else
            client.check(account, holder, history);
    } else {
        client.check(account, holder, history);
    }
    if (!finished.wait(20000)) {
        ADD_FAILURE() << "the conversation did not end";
        // A default Outcome is returned, so the comparisons in check still run and report their
        // mismatches as well.
        return {};
    }
    // The first finished signal's first argument carries the Outcome.
    return finished.front().front().value<mail::Outcome>();
}

class TokenConversation : public ::testing::TestWithParam<Conversation>
{
protected:
    void check(bool watch)
    {
        const Conversation &row = GetParam();
        // ASSERT returns from check, so no server is started when the certificate could not be
        // made.
        ASSERT_FALSE(peer().certificate.isNull());
        const std::unique_ptr<Server> server = serverFor(row);
        server->setScript(withPort(row.script, server->port()));
        // The fingerprint marks the peer's certificate as the one the user trusted; a plain row
        // has no certificate and passes an empty fingerprint.
        const mail::ServerHistory history { false,
            row.tls ? mail::certificateFingerprint(peer().certificate) : QByteArray() };
        const mail::Account account = accountFor(row, *server);

        const mail::Outcome outcome = row.protocol == mail::Protocol::Imap
            ? run<imap::Client>(account, history, watch)
            : run<pop3::Client>(account, history, watch);

        EXPECT_EQ(server->clientLines(), withPort(row.clientLines, server->port()));
        EXPECT_TRUE(server->mismatches().isEmpty())
            << server->mismatches().join(u'\n').toStdString();
        EXPECT_EQ(outcome.failed, row.failed) << outcome.error.toStdString();
        EXPECT_EQ(outcome.failure, row.failure) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(row.errorPart)) << outcome.error.toStdString();
        // Closing must succeed even in rows that fail, because each ends with LOGOUT, QUIT or the
        // server closing.
        EXPECT_FALSE(outcome.closingFailed) << outcome.closingError.toStdString();
        // No token, nor any attempt to send one, goes over a plain connection.
        EXPECT_FALSE(outcome.passwordInClear && row.signIn == mail::SignIn::AccessToken);
        // "AUTH" also matches "AUTHENTICATE", so this covers both protocols: without TLS, no
        // sign-in line of any kind may go out.
        for (const QByteArray &line : server->clientLines())
            EXPECT_FALSE(!row.tls && line.contains("AUTH")) << line.data();
        // Waits until the client has closed its side too, so no connection carries over into the
        // next row.
        EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0; }));
    }
};

class TokenCheck : public TokenConversation
{
};

TEST_P(TokenCheck, FollowsTheScript)
{
    check(false);
}

// With SASL-IR the XOAUTH2 message rides on the AUTHENTICATE line. Without it, OAUTHBEARER is
// chosen and sent only after the "+ " go-ahead. An error challenge is answered with an empty line
// for XOAUTH2 and with AQ== for OAUTHBEARER, and the final NO becomes TokenRefused, while NO
// [UNAVAILABLE] becomes ServerTemporary. A second challenge gets no answer and no LOGOUT, and ends
// as BrokenReply. With no token mechanism, or no TLS, the client sends only LOGOUT.
INSTANTIATE_TEST_SUITE_P(Imap, TokenCheck,
    ::testing::Values(Conversation { .name = "xoauth2_with_initial_response",
                          .script = imapGreeting("AUTH=PLAIN AUTH=XOAUTH2 SASL-IR")
                              + Steps { Server::hears("t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message),
                                  Server::says("t1 OK in") }
                              + imapEmptyInbox(2) + imapLogout(4),
                          .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message,
                              "t2 EXAMINE INBOX", "t3 UID SEARCH UNSEEN", "t4 LOGOUT" } },
        Conversation { .name = "oauthbearer_preferred_after_the_go_ahead",
            .script = imapGreeting("AUTH=XOAUTH2 AUTH=OAUTHBEARER")
                + Steps { Server::hears("t1 AUTHENTICATE OAUTHBEARER"), Server::says("+ "),
                    Server::hears(OAuthBearerMark), Server::says("t1 OK in") }
                + imapEmptyInbox(2) + imapLogout(4),
            .clientLines = { "t1 AUTHENTICATE OAUTHBEARER", OAuthBearerMark, "t2 EXAMINE INBOX",
                "t3 UID SEARCH UNSEEN", "t4 LOGOUT" } },
        Conversation { .name = "xoauth2_error_challenge_answered_with_an_empty_line",
            .script = imapGreeting("AUTH=XOAUTH2 SASL-IR")
                + Steps { Server::hears("t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message),
                    Server::says(ErrorChallenge), Server::hears(""),
                    Server::says("t1 NO [AUTHENTICATIONFAILED] Authentication failed") }
                + imapLogout(2),
            .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message, "", "t2 LOGOUT" },
            .failed = true,
            .failure = Failure::TokenRefused,
            .errorPart = u"Authentication failed"_qs },
        Conversation { .name = "oauthbearer_error_challenge_answered_with_01",
            .script = imapGreeting("AUTH=OAUTHBEARER SASL-IR")
                + Steps { Server::hears("t1 AUTHENTICATE OAUTHBEARER " + OAuthBearerMark),
                    Server::says(ErrorChallenge), Server::hears("AQ=="),
                    Server::says("t1 NO [AUTHENTICATIONFAILED] Authentication failed") }
                + imapLogout(2),
            .clientLines
            = { "t1 AUTHENTICATE OAUTHBEARER " + OAuthBearerMark, "AQ==", "t2 LOGOUT" },
            .failed = true,
            .failure = Failure::TokenRefused },
        Conversation { .name = "microsoft_bare_no",
            .script = imapGreeting("AUTH=PLAIN AUTH=XOAUTH2 SASL-IR UIDPLUS")
                + Steps { Server::hears("t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message),
                    Server::says("t1 NO AUTHENTICATE failed.") }
                + imapLogout(2),
            .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message, "t2 LOGOUT" },
            .failed = true,
            .failure = Failure::TokenRefused,
            .errorPart = u"AUTHENTICATE failed."_qs },
        Conversation { .name = "unavailable_is_not_a_refused_token",
            .script = imapGreeting("AUTH=XOAUTH2 SASL-IR")
                + Steps { Server::hears("t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message),
                    Server::says("t1 NO [UNAVAILABLE] Try later") }
                + imapLogout(2),
            .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message, "t2 LOGOUT" },
            .failed = true,
            .failure = Failure::ServerTemporary },
        Conversation { .name = "second_challenge_breaks_the_exchange",
            .script = imapGreeting("AUTH=XOAUTH2 SASL-IR")
                + Steps { Server::hears("t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message),
                    Server::says(ErrorChallenge), Server::hears(""), Server::says(ErrorChallenge) },
            .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message, "" },
            .failed = true,
            .failure = Failure::BrokenReply },
        Conversation { .name = "no_token_mechanism_token_not_sent",
            .script = imapGreeting("AUTH=PLAIN SASL-IR") + imapLogout(1),
            .clientLines = { "t1 LOGOUT" },
            .failed = true,
            .failure = Failure::TokenNotOffered },
        Conversation { .name = "plain_server_without_starttls_token_not_sent",
            .script = imapGreeting("AUTH=XOAUTH2 SASL-IR") + imapLogout(1),
            .clientLines = { "t1 LOGOUT" },
            .failed = true,
            .failure = Failure::TokenNeedsTls,
            .tls = false },
        Conversation { .name = "bye_during_a_check_with_expired_token",
            .script = imapGreeting("AUTH=XOAUTH2 SASL-IR")
                + Steps { Server::hears("t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message),
                    Server::says("t1 OK in"), Server::hears("t2 EXAMINE INBOX"),
                    Server::says("* BYE Session invalidated - AccessTokenExpired"),
                    Server::closes() },
            .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message, "t2 EXAMINE INBOX" },
            .failed = true,
            .failure = Failure::TokenExpired }),
    rowName);

// POP3 never sends the XOAUTH2 message on the AUTH line; it waits for the "+" go-ahead, even a
// bare one. -ERR [IN-USE] maps to MailboxInUse and not to a refused token. Without a token
// mechanism, or without TLS, the client follows CAPA with QUIT only.
INSTANTIATE_TEST_SUITE_P(Pop3, TokenCheck,
    ::testing::Values(
        Conversation { .name = "oauthbearer_after_the_go_ahead",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL PLAIN XOAUTH2 OAUTHBEARER")
                + Steps { Server::hears("AUTH OAUTHBEARER"), Server::says("+ "),
                    Server::hears(OAuthBearerMark), Server::says("+OK in"), Server::hears("STAT"),
                    Server::says("+OK 0 0") }
                + pop3Quit(),
            .clientLines = { "CAPA", "AUTH OAUTHBEARER", OAuthBearerMark, "STAT", "QUIT" } },
        Conversation { .name = "xoauth2_never_as_initial_response",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL PLAIN XOAUTH2")
                + Steps { Server::hears("AUTH XOAUTH2"), Server::says("+"),
                    Server::hears(XOAuth2Message), Server::says("+OK in"), Server::hears("STAT"),
                    Server::says("+OK 0 0") }
                + pop3Quit(),
            .clientLines = { "CAPA", "AUTH XOAUTH2", XOAuth2Message, "STAT", "QUIT" } },
        Conversation { .name = "xoauth2_error_challenge_answered_with_an_empty_line",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL XOAUTH2")
                + Steps { Server::hears("AUTH XOAUTH2"), Server::says("+ "),
                    Server::hears(XOAuth2Message), Server::says(ErrorChallenge), Server::hears(""),
                    Server::says("-ERR [AUTH] Authentication failed") }
                + pop3Quit(),
            .clientLines = { "CAPA", "AUTH XOAUTH2", XOAuth2Message, "", "QUIT" },
            .failed = true,
            .failure = Failure::TokenRefused,
            .errorPart = u"Authentication failed"_qs },
        Conversation { .name = "oauthbearer_error_challenge_answered_with_01",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL OAUTHBEARER")
                + Steps { Server::hears("AUTH OAUTHBEARER"), Server::says("+ "),
                    Server::hears(OAuthBearerMark), Server::says(ErrorChallenge),
                    Server::hears("AQ=="), Server::says("-ERR Authentication failed") }
                + pop3Quit(),
            .clientLines = { "CAPA", "AUTH OAUTHBEARER", OAuthBearerMark, "AQ==", "QUIT" },
            .failed = true,
            .failure = Failure::TokenRefused },
        Conversation { .name = "microsoft_bare_err",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL PLAIN XOAUTH2")
                + Steps { Server::hears("AUTH XOAUTH2"), Server::says("+ "),
                    Server::hears(XOAuth2Message),
                    Server::says(
                        "-ERR Authentication failure: unknown user name or bad password.") }
                + pop3Quit(),
            .clientLines = { "CAPA", "AUTH XOAUTH2", XOAuth2Message, "QUIT" },
            .failed = true,
            .failure = Failure::TokenRefused },
        Conversation { .name = "in_use_is_not_a_refused_token",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL XOAUTH2")
                + Steps { Server::hears("AUTH XOAUTH2"), Server::says("+ "),
                    Server::hears(XOAuth2Message), Server::says("-ERR [IN-USE] Mailbox locked") }
                + pop3Quit(),
            .clientLines = { "CAPA", "AUTH XOAUTH2", XOAuth2Message, "QUIT" },
            .failed = true,
            .failure = Failure::MailboxInUse },
        Conversation { .name = "no_sasl_token_not_sent",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL PLAIN") + pop3Quit(),
            .clientLines = { "CAPA", "QUIT" },
            .failed = true,
            .failure = Failure::TokenNotOffered },
        Conversation { .name = "plain_server_without_stls_token_not_sent",
            .protocol = mail::Protocol::Pop3,
            .script = pop3Greeting("SASL XOAUTH2") + pop3Quit(),
            .clientLines = { "CAPA", "QUIT" },
            .failed = true,
            .failure = Failure::TokenNeedsTls,
            .tls = false }),
    rowName);

class TokenWatch : public TokenConversation
{
};

TEST_P(TokenWatch, EndsAsTheServerSays)
{
    // Runs the IMAP watch path, so its rows reach IDLE before the server ends the session.
    check(true);
}

// Exchange ends a session whose token expired, IDLE included; only from an account that signs
// in with a token does that goodbye mean "come back with a fresh token".
Steps idleEndedBy(const QByteArray &goodbye, const QByteArray &login)
{
    // Tags run t1 to t3: sign-in, EXAMINE, IDLE. The goodbye comes after the "+ idling" go-ahead
    // and is followed by a close, with no tagged reply. The login argument is the mechanism
    // followed by its initial response.
    return imapGreeting("AUTH=PLAIN AUTH=XOAUTH2 SASL-IR IDLE")
        + Steps { Server::hears("t1 AUTHENTICATE " + login), Server::says("t1 OK in"),
              Server::hears("t2 EXAMINE INBOX"), Server::says("* 0 EXISTS\r\nt2 OK"),
              Server::hears("t3 IDLE"), Server::says("+ idling"), Server::says(goodbye),
              Server::closes() };
}

// Same text as the BYE in the check row, so check and watch are held to the same reading.
const QByteArray ExpiredGoodbye = "* BYE Session invalidated - AccessTokenExpired";
// SASL PLAIN with an empty authorization identity, the login and the password "secret" that
// accountFor sets.
const QByteArray PlainLogin = "PLAIN " + ("\0anna@example.org\0secret"_qba).toBase64();

// The same expired-token BYE gives TokenExpired only when the account signs in with a token. Any
// other goodbye, or that one sent to a password account, is ConnectionLost.
INSTANTIATE_TEST_SUITE_P(Imap, TokenWatch,
    ::testing::Values(Conversation { .name = "token_expired_in_idle",
                          .script = idleEndedBy(ExpiredGoodbye, "XOAUTH2 " + XOAuth2Message),
                          .clientLines = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message,
                              "t2 EXAMINE INBOX", "t3 IDLE" },
                          .failed = true,
                          .failure = Failure::TokenExpired },
        Conversation { .name = "other_goodbye_in_idle_is_a_lost_connection",
            .script = idleEndedBy("* BYE Server shutting down", "XOAUTH2 " + XOAuth2Message),
            .clientLines
            = { "t1 AUTHENTICATE XOAUTH2 " + XOAuth2Message, "t2 EXAMINE INBOX", "t3 IDLE" },
            .failed = true,
            .failure = Failure::ConnectionLost },
        Conversation { .name = "password_account_told_of_an_expired_token",
            .script = idleEndedBy(ExpiredGoodbye, PlainLogin),
            .clientLines = { "t1 AUTHENTICATE " + PlainLogin, "t2 EXAMINE INBOX", "t3 IDLE" },
            .failed = true,
            .failure = Failure::ConnectionLost,
            .signIn = mail::SignIn::Password }),
    rowName);

// What the user reads for each way a token fails.
TEST(TokenFailure, ReasonsSpeakOfTheSignInNotOfAPassword)
{
    mail::Outcome outcome;
    outcome.failed = true;
    // A refused and an expired token share one text, since in both cases the user must connect the
    // account again.
    for (Failure failure : { Failure::TokenRefused, Failure::TokenExpired }) {
        outcome.failure = failure;
        EXPECT_EQ(
            failureReason(outcome), u"autorisation expirée ou refusée : reconnectez le compte"_qs);
    }
    outcome.failure = Failure::TokenNeedsTls;
    // The protocol is set to POP3 and the expected text names STLS, so the reason names the
    // upgrade command of the account's protocol.
    outcome.protocol = mail::Protocol::Pop3;
    EXPECT_EQ(
        failureReason(outcome), u"le serveur ne propose pas STLS, jeton d'accès non envoyé"_qs);
}

// RFC 5801's saslname: a login holding "," or "=" cannot end the GS2 header early.
TEST(TokenMechanism, OAuthBearerEscapesTheLoginAndNamesTheServer)
{
    // tokenResponse returns base64, so it is decoded before being compared with the raw message.
    // Host and port come from the pair passed in.
    const QByteArray message = QByteArray::fromBase64(mail::tokenResponse(
        mail::TokenMechanism::OAuthBearer, u"a=b,c"_qs, u"tok"_qs, { u"mail.example"_qs, 993 }));
    // Worked example: in the login "a=b,c", "=" becomes "=3D" and "," becomes "=2C", giving
    // "a=3Db=2Cc", so the header's next "," really ends the login.
    EXPECT_EQ(message,
        "n,a=a=3Db=2Cc,\x01host=mail.example\x01port=993\x01"
        "auth=Bearer tok\x01\x01");
}

TEST(TokenMechanism, OnlyTheCharactersOfABearerTokenAreSent)
{
    EXPECT_TRUE(mail::isSendableToken(Token));
    // Rejected: an empty token, a space, the 0x01 that separates the message's fields, CR LF
    // followed by a second command, and a non-ASCII letter. The literal is split after \x01
    // because "\x01b" would be read as the single hex escape 0x1b.
    for (const QString &token : { QString(), u"a b"_qs,
             u"a\x01"
             u"b"_qs,
             u"a\r\nt2 LOGOUT"_qs, u"jeton-é"_qs })
        EXPECT_FALSE(mail::isSendableToken(token)) << token.toStdString();
}

TEST(TokenMechanism, OAuthBearerFirstThenXOAuth2)
{
    using mail::TokenMechanism;
    // OAUTHBEARER wins even though XOAUTH2 is listed first; with neither on offer there is no
    // mechanism to use.
    EXPECT_EQ(
        mail::tokenMechanism({ "PLAIN", "XOAUTH2", "OAUTHBEARER" }), TokenMechanism::OAuthBearer);
    EXPECT_EQ(mail::tokenMechanism({ "PLAIN", "XOAUTH2" }), TokenMechanism::XOAuth2);
    EXPECT_EQ(mail::tokenMechanism({ "PLAIN", "LOGIN" }), std::nullopt);
}

} // namespace
