#pragma once

#include "imap/ResponseParser.h"
#include "pop3/Client.h"
#include "pop3/ServerAddress.h"

#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <chrono>

namespace pop3 {
class HeaderHolder;
}

namespace imap {

// Checks one IMAP account per check(), read-only: greeting, CAPABILITY, STARTTLS when
// offered, the login (AUTHENTICATE PLAIN or LOGIN), EXAMINE INBOX, UID SEARCH UNSEEN, the
// header of the oldest unseen message with BODY.PEEK (no \Seen added), and LOGOUT. The count
// of the outcome is the number of unseen messages. Runs on the event loop and ends every check
// with exactly one finished() signal, like the POP3 client.
class Client : public QObject
{
    Q_OBJECT

public:
    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    static constexpr std::chrono::milliseconds DefaultConnectTimeout { 120'000 };
    static constexpr std::chrono::milliseconds DefaultReplyTimeout { 30'000 };

    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    // Limit on each step, counted from the moment its command was sent; untagged data does
    // not extend it.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }

    // How long an IDLE runs before it is renewed: servers and NAT boxes drop connections that
    // stay quiet for about 10 to 30 minutes.
    static constexpr std::chrono::milliseconds DefaultIdleRenewal { 10 * 60'000 };
    void setIdleRenewal(std::chrono::milliseconds renewal) { m_idleRenewal = renewal; }

    // Starts one whole conversation; the header of the oldest unseen message, when read, goes
    // to holder, which must outlive the check. Ignored while a check runs.
    void check(const pop3::Account &account, pop3::HeaderHolder &holder,
        const pop3::ServerHistory &history = {});
    bool isRunning() const { return m_state != State::Idle; }
    // Logs in as check() does, examines INBOX and then waits in IDLE (RFC 2177) for changes,
    // renewing it every idle renewal, until stop() or a failure; mailArrived() tells of each
    // message added to INBOX and of each message that became unseen. A server without IDLE
    // ends the watch at once with a failed outcome (see capabilities()).
    void watch(const pop3::Account &account, const pop3::ServerHistory &history = {});
    // Ends a watch, or a check, at once and without an outcome.
    void stop();
    // The client waits in IDLE for the server to tell of changes.
    bool isWatching() const { return m_state == State::Watching; }
    // The capabilities the server listed last (after STARTTLS, the ones it listed then).
    QByteArrayList capabilities() const { return m_capabilities; }

Q_SIGNALS:
    void finished(const pop3::Outcome &outcome);
    // While watching: INBOX holds new or newly unseen mail.
    void mailArrived();
    // The watch reached IDLE: the server now tells of changes as they come.
    void idling();

private:
    enum class State {
        Idle, // no check runs
        Connecting, // waiting for the TCP connection (and the TLS handshake for imaps)
        Greeting, // waiting for the server's greeting
        Capability, // CAPABILITY sent
        StartTls, // STARTTLS sent
        Handshake, // STARTTLS accepted, the TLS handshake runs
        Login, // AUTHENTICATE or LOGIN sent, maybe waiting for a continuation
        Examine, // EXAMINE INBOX sent
        Search, // UID SEARCH UNSEEN sent
        Fetch, // UID FETCH of the oldest unseen header sent
        IdleRequested, // IDLE sent, waiting for the server's go-ahead
        Watching, // in IDLE: the server tells of changes as they come
        IdleEnding, // DONE sent to renew the IDLE, waiting for its tagged answer
        LoginLogout, // the login was refused and LOGOUT sent; closes on any answer
        Logout, // the closing LOGOUT sent
        Reporting, // the outcome is on its way to finished()
    };

    enum class Purpose {
        Check, // count the unseen messages and read the oldest one's header
        Watch, // wait in IDLE for changes
    };

    enum class Stream {
        InStep, // the command was answered whole: LOGOUT can still be sent
        Broken, // the connection is gone or out of step: close it
    };

    void startConnection();
    void onConnected();
    void onEncrypted();
    void onSslErrors(const QList<QSslError> &errors);
    void onReadyRead();
    void onSocketError();
    void onTimeout();
    bool awaitsResponse() const;
    void processResponses();
    void handleResponse(const Response &response);
    void handleUntagged(const Response &response);
    void handleGreeting(const Response &response);
    void handleTagged(const Response &response);
    void handleContinuation(const Response &response);
    void afterCapabilities();
    void upgradeConnection();
    void logIn();
    void refuseLogin(const Response &response);
    void examine();
    void searchUnseen();
    void readSearch(const Response &response);
    void fetchOldest();
    void start(const pop3::Account &account, const pop3::ServerHistory &history);
    void afterExamine();
    void idle();
    void renewIdle();
    void watchChanges(const Response &response);
    void command(const QByteArray &text, const QByteArray &logged = {});
    void sendParts();
    void streamError(const QString &error, pop3::Failure failure);
    void fail(
        const QString &error, Stream stream, pop3::Failure failure = pop3::Failure::BrokenReply);
    void failTls(pop3::Failure failure, const QString &problem,
        const std::optional<QSslCertificate> &certificate = std::nullopt);
    void failClosing(const QString &error);
    void finishSteps();
    void closeConnection();
    void finish();
    bool hasCapability(const QByteArray &name) const;

    std::chrono::milliseconds m_connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds m_replyTimeout = DefaultReplyTimeout;
    std::chrono::milliseconds m_idleRenewal = DefaultIdleRenewal;
    Purpose m_purpose = Purpose::Check;
    qint64 m_exists = -1; // messages in INBOX, as the server last said

    State m_state = State::Idle;
    pop3::Account m_account;
    pop3::ServerHistory m_history;
    pop3::ServerAddress m_server;
    pop3::HeaderHolder *m_holder = nullptr; // while checking
    QPointer<QSslSocket> m_socket;
    bool m_encrypted = false;
    pop3::Failure m_tlsFailure = pop3::Failure::None;
    QString m_tlsProblem;
    std::optional<QSslCertificate> m_offeredCertificate;
    ResponseParser m_parser;
    QTimer m_timer;
    pop3::Outcome m_outcome;
    QByteArrayList m_capabilities;
    int m_tagNumber = 0;
    QByteArray m_tag; // the tag of the command in flight
    QByteArrayList m_parts; // what is left to send of a command, after each literal's go-ahead
    QByteArray m_loggedCommand;
    qint64 m_oldestUnseen = -1; // the lowest UID that UID SEARCH UNSEEN gave
    QByteArray m_header;
    bool m_byeHeard = false;
};

} // namespace imap
