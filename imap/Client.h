#pragma once

#include "imap/ResponseParser.h"
#include "mail/Connection.h"

#include <QByteArrayList>

#include <chrono>
#include <optional>

namespace mail {
class HeaderHolder;
}

namespace imap {

// Checks one IMAP account per check(), read-only: greeting, CAPABILITY, STARTTLS when
// offered, the login (AUTHENTICATE PLAIN or LOGIN, or with an access token AUTHENTICATE
// OAUTHBEARER or XOAUTH2 over TLS only), EXAMINE INBOX, UID SEARCH UNSEEN, the
// header of the oldest unseen message with BODY.PEEK (no \Seen added), and LOGOUT. The count
// of the outcome is the number of unseen messages; the text of each [ALERT] goes to its alert. Ends
// every check with exactly one finished() signal, like the POP3 client (see mail::Connection).
class Client : public mail::Connection
{
    Q_OBJECT

public:
    explicit Client(QObject *parent = nullptr);

    // How long an IDLE runs before it is renewed: servers and NAT boxes drop connections that
    // stay quiet for about 10 to 30 minutes.
    static constexpr std::chrono::milliseconds DefaultIdleRenewal { 10 * 60'000 };
    void setIdleRenewal(std::chrono::milliseconds renewal) { m_idleRenewal = renewal; }
    // An IDLE that the server ends sooner than the quick end is followed by a pause before the
    // next one, of the first pause and then twice as long at each quick end in a row; the
    // watch ends after MaxQuickIdleEnds in a row. No more than a few IDLE a minute, then, from
    // a server that ends each one at once.
    static constexpr std::chrono::milliseconds DefaultQuickIdleEnd { 30'000 };
    static constexpr std::chrono::milliseconds DefaultIdlePause { 2'000 };
    static constexpr int MaxQuickIdleEnds = 5;
    void setIdlePacing(std::chrono::milliseconds quickEnd, std::chrono::milliseconds firstPause)
    {
        m_quickIdleEnd = quickEnd;
        m_idlePause = firstPause;
    }

    // Starts one whole conversation; the header of the oldest unseen message, when read, goes
    // to holder, which must outlive the check. Ignored while a check runs.
    void check(const mail::Account &account, mail::HeaderHolder &holder,
        const mail::ServerHistory &history = {});
    // Logs in as check() does, examines INBOX and then waits in IDLE (RFC 2177) for changes,
    // renewing it every idle renewal, until stop() or a failure; inboxChanged() tells of each
    // change that may change the unseen messages. A server without IDLE ends the watch at once
    // with a failed outcome (see capabilities()).
    void watch(const mail::Account &account, const mail::ServerHistory &history = {});
    // During a watch: the unseen messages counted and the oldest one's header read on the
    // watch's own connection, as check() does them, between two IDLE; checked() tells the
    // result. Asked for before the first IDLE, it comes first; asked for again while one runs,
    // it runs once more after it. The header goes to holder, which must outlive the watch.
    void checkWhileWatching(mail::HeaderHolder &holder);
    // Ends a watch, or a check, at once and without an outcome.
    void stop() { abandon(); }
    // The client waits in IDLE for the server to tell of changes.
    bool isWatching() const { return isTalking() && m_state == State::Watching; }
    // The capabilities the server listed last (after STARTTLS, the ones it listed then).
    QByteArrayList capabilities() const { return m_capabilities; }

Q_SIGNALS:
    // While watching: mail came into INBOX, or flags changed or messages went in a way that
    // may change which messages are unseen.
    void inboxChanged();
    // While watching: a check asked for by checkWhileWatching() went through.
    void checked(const mail::Outcome &outcome);
    // The watch reached IDLE: the server now tells of changes as they come.
    void idling();

private:
    // The step of the conversation, while the connection is talking.
    enum class State {
        Greeting, // waiting for the server's greeting
        Capability, // CAPABILITY sent
        StartTls, // STARTTLS sent
        Login, // AUTHENTICATE or LOGIN sent, maybe waiting for a continuation
        Examine, // EXAMINE INBOX sent
        Search, // UID SEARCH UNSEEN sent
        Fetch, // UID FETCH of the oldest unseen header sent
        IdleRequested, // IDLE sent, waiting for the server's go-ahead
        Watching, // in IDLE: the server tells of changes as they come
        IdleEnding, // DONE sent to renew the IDLE, waiting for its tagged answer
        IdlePaused, // the server ended the last IDLE at once: a pause before the next one
    };

    enum class Purpose {
        Check, // count the unseen messages and read the oldest one's header
        Watch, // wait in IDLE for changes
    };

    void received(QByteArrayView bytes) override;
    void upgraded() override;
    void sendClosing() override;
    void stepTimedOut() override;
    void conversationEnds() override;

    bool in(State state) const { return isTalking() && m_state == state; }
    void start(const mail::Account &account, const mail::ServerHistory &history);
    void processResponses();
    void handleResponse(const Response &response);
    void readStatusCode(const Response &response);
    void keepAlert(const Response &response);
    void handleUntagged(const Response &response);
    void handleGreeting(const Response &response);
    void handleTagged(const Response &response);
    void handleContinuation(const Response &response);
    void askCapabilities();
    void afterCapabilities();
    void logIn();
    void logInWithToken();
    void authenticate(const QByteArray &mechanism, const QByteArray &response);
    void answerTokenChallenge();
    mail::Failure goodbyeFailure(const Response &response) const;
    void refuseLogin(const Response &response);
    void examine();
    void searchUnseen();
    void readSearch(const Response &response);
    void fetchOldest();
    void checkDone();
    void afterExamine();
    void idle();
    void idleEnded();
    void renewIdle();
    void watchChanges(const Response &response);
    bool mayChangeUnseen(const QByteArray &keyword, const Response &response) const;
    void command(const QByteArray &text, const QByteArray &logged = {});
    void sendParts();
    bool hasCapability(const QByteArray &name) const;

    std::chrono::milliseconds m_idleRenewal = DefaultIdleRenewal;
    std::chrono::milliseconds m_quickIdleEnd = DefaultQuickIdleEnd;
    std::chrono::milliseconds m_idlePause = DefaultIdlePause;
    std::chrono::steady_clock::time_point m_idleSent;
    int m_quickIdleEnds = 0; // IDLE in a row that the server ended sooner than the quick end
    Purpose m_purpose = Purpose::Check;
    State m_state = State::Greeting;
    qint64 m_exists = -1; // messages in INBOX, as the server last said
    mail::HeaderHolder *m_holder = nullptr; // while checking
    ResponseParser m_parser;
    QByteArrayList m_capabilities;
    int m_tagNumber = 0;
    QByteArray m_tag; // the tag of the command in flight
    QByteArrayList m_parts; // what is left to send of a command, after each literal's go-ahead
    QByteArray m_loggedCommand;
    std::optional<mail::TokenMechanism> m_tokenMechanism; // while logging in with a token
    bool m_tokenChallenged = false; // the server answered the token with an error challenge
    qint64 m_oldestUnseen = -1; // the lowest UID that UID SEARCH UNSEEN gave
    bool m_checkWanted = false; // while watching: a check comes before the next IDLE
    int m_unseenKnown = -1; // while watching: the count of the last check; -1 before one
    QByteArray m_header;
};

} // namespace imap
