#pragma once

#include "mail/ServerAddress.h"
#include "mail/TokenMechanism.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <optional>

class QLoggingCategory;
class QSslSocket;

namespace mail {

// How the client proves who it is.
enum class SignIn {
    Password, // the login and password as typed
    AccessToken, // an OAuth2 access token (XOAUTH2 or OAUTHBEARER), and only over TLS
};

// What one account needs to be polled, exactly as the user typed it.
struct Account
{
    QString server;
    QString login;
    QString password;
    // Read the lasting names of the messages too (Outcome::messageIds), to tell new mail from
    // mail already announced.
    bool listMessages = false;
    SignIn signIn = SignIn::Password;
    // For SignIn::AccessToken: the program that prints a fresh token, as the user typed it,
    // and the token it printed for this login, never kept after it.
    QString tokenCommand = {};
    QString accessToken = {};
    // For SignIn::AccessToken through the provider's own sign-in instead of a command: the
    // provider, as the settings name it ("microsoft", "google"), and the renewal token it gave,
    // a secret kept as the password is.
    QString provider = {};
    QString refreshToken = {};
    // For an account that one of the desktop's online accounts signs in: its id there. Server,
    // login and secret come from the desktop before each login; until then they are empty.
    QString desktopAccount = {};

    // The same account, whatever token it holds for its current login, and whatever renewal
    // token: the provider may replace that one at any renewal.
    bool operator==(const Account &other) const
    {
        return server == other.server && login == other.login && password == other.password
            && listMessages == other.listMessages && signIn == other.signIn
            && tokenCommand == other.tokenCommand && provider == other.provider
            && desktopAccount == other.desktopAccount;
    }
};

// What the program learnt of an account's server in earlier checks.
struct ServerHistory
{
    bool stlsRequired
        = false; // the server completed STLS (STARTTLS) before: never log in without it
    QByteArray pinnedCertificate; // SHA-256 of the one certificate the user trusted, if any

    // Whether the server is known to speak TLS on this address: it completed the upgrade, or
    // its certificate was pinned, which on a plain address happens only after an upgrade.
    bool knownForUpgrade() const { return stlsRequired || !pinnedCertificate.isEmpty(); }
};

// Why a conversation failed, for the user.
enum class Failure {
    None, // no failure
    InvalidAddress, // the server field is not an address
    UnknownHost, // the host name does not resolve
    ConnectionRefused, // nothing listens on that port
    TimedOut, // no connection, or no reply, in time
    ConnectionLost, // the server closed the connection, or the network broke
    LoginRefused, // USER answered with an error
    PasswordRefused, // PASS answered with an error
    LoginDelayed, // [LOGIN-DELAY]: the server wants more time between two logins
    MailboxInUse, // [IN-USE]: another program holds the mailbox
    ServerTemporary, // [SYS/TEMP]: a passing problem of the server
    ServerPermanent, // [SYS/PERM]: a lasting problem of the server
    InvalidCredentials, // the login or password holds a line break and cannot be sent
    TlsFailed, // STLS refused, or the TLS handshake or certificate failed; see tlsProblem
    CertificateUntrusted, // the system does not trust the certificate and none is pinned
    CertificateChanged, // the server offers another certificate than the pinned one
    UpgradeRemoved, // a server known for STLS (STARTTLS) no longer offers it, or greets PREAUTH
    BrokenReply, // a reply that breaks the protocol or its limits
    EncryptionRequired, // IMAP LOGINDISABLED on a plain connection, and no STARTTLS
    PasswordExpired, // IMAP [EXPIRED]: the password must be changed
    PrivacyRequired, // IMAP [PRIVACYREQUIRED]: the login needs a better protected connection
    ContactAdmin, // IMAP [CONTACTADMIN]: the account is held until its administrator acts
    LoginRejected, // IMAP BAD to the login: the server did not accept the command itself
    AccessDenied, // IMAP login refused with a reason other than the password's
    IdleCutShort, // the server ended IDLE at once again and again: the watch gives up
    TokenRefused, // the server refused the access token: expired or withdrawn
    TokenExpired, // the server ended the session because its token expired (Exchange's BYE)
    TokenNeedsTls, // the server offers no TLS upgrade: a token never goes in clear
    TokenNotOffered, // the server offers neither XOAUTH2 nor OAUTHBEARER
    TokenUnavailable, // no access token could be had for the login: see the error
};

// The result of one conversation with one account.
struct Outcome
{
    int count = 0; // messages reported by STAT; stays at what was reached
    bool failed = false; // an error from the connection up to the header request
    QString error; // the text of that error
    Failure failure = Failure::None; // the kind of that error
    QString tlsProblem; // for TlsFailed: which step of TLS failed, in short French words
    // For CertificateUntrusted and CertificateChanged: the offer. Optional, because a
    // certificate object loads the TLS library, which a program that never meets TLS
    // should not carry from its start.
    std::optional<QSslCertificate> certificate;
    bool stlsCompleted = false; // the connection was upgraded with STLS
    bool passwordInClear = false; // the password went over a plain connection: no STLS/STARTTLS
    Protocol protocol = Protocol::Pop3; // whose conversation: its texts name its upgrade command
    bool closingFailed = false; // the closing QUIT was refused or the connection broke during it
    QString closingError; // the text of that error
    // What the server asked to be shown to the user (IMAP [ALERT]), as plain text on one line.
    QString alert;
    // For an account that lists its messages: their lasting names, POP3 UIDL unique-ids or the
    // UIDs of IMAP's unseen messages, and whether the list is whole (false when the server
    // offers no such names, or the mailbox is too large to list: then compare counts).
    QByteArrayList messageIds;
    bool messageIdsRead = false;
    // IMAP: the UIDVALIDITY of INBOX; UIDs name the same messages only while it stays the same.
    QByteArray uidValidity;
};

// The SHA-256 digest that pins a certificate to a server; empty for no certificate.
QByteArray certificateFingerprint(const QSslCertificate &certificate);

// A server's words, for an error text: plain text on one line.
QString serverWords(QByteArrayView text);

// A CR, LF or NUL in a credential would end the command early and smuggle in another one.
bool canBeSent(const QString &credential);

// The connection of one conversation with a mail server, for the protocol clients: a plain
// socket until TLS is needed (TLS at once for pop3s and imaps, an upgrade when the client asks
// for one), the certificate verdict, a time bound on every step, and the ways a conversation
// fails, says goodbye and ends, always in exactly one finished() signal. A client derives from
// it and keeps only its protocol's conversation. Runs on the event loop; never blocks.
class Connection : public QObject
{
    Q_OBJECT

public:
    ~Connection() override;

    static constexpr std::chrono::milliseconds DefaultConnectTimeout { 120'000 };
    static constexpr std::chrono::milliseconds DefaultReplyTimeout { 30'000 };

    // Limit on the connection, including the TLS handshake for implicit TLS.
    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    // Limit on each step, counted from the moment its command was sent.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }

    bool isRunning() const { return m_phase != Phase::Idle; }

Q_SIGNALS:
    void finished(const mail::Outcome &outcome);

protected:
    using LogCategory = const QLoggingCategory &(*)();

    // Where the conversation stands, as far as the connection is concerned.
    enum class Phase {
        Idle, // no conversation runs
        Connecting, // waiting for the connection (and the TLS handshake for implicit TLS)
        Talking, // the protocol's own steps: the client's state says which
        Handshake, // the server accepted the upgrade and the TLS handshake runs
        Leaving, // the closing command sent
        LeavingRefused, // the login was refused and the closing command sent: any answer closes
        Reporting, // the conversation is over and its outcome on the way to finished()
    };

    // Whether the conversation can go on after an error of the account.
    enum class Stream {
        InStep, // the reply was read whole: the closing command can still be sent
        Broken, // replies no longer match commands, or the connection is gone: close it
    };

    Connection(Protocol protocol, LogCategory category, QObject *parent);

    // What the client does with the connection's events.
    // Bytes from the server, in any segments; none when the conversation starts, since the
    // greeting may have come with the TLS handshake.
    virtual void received(QByteArrayView bytes) = 0;
    virtual void upgraded() = 0; // the upgrade to TLS completed: capabilities are asked again
    virtual void sendClosing() = 0; // says goodbye (QUIT, LOGOUT)
    virtual void stepTimedOut(); // the step's time bound passed
    virtual void conversationEnds() { } // the outcome is on its way: drop what the check held

    // Starts one conversation with the account's server, or reports an address that this
    // protocol does not serve.
    void open(const Account &account, const ServerHistory &history);
    Phase phase() const { return m_phase; }
    bool isTalking() const { return m_phase == Phase::Talking; }
    bool isLeaving() const { return m_phase == Phase::Leaving || m_phase == Phase::LeavingRefused; }
    // Replies are read in every phase in which a command may be answered.
    bool awaitsReply() const { return isTalking() || isLeaving(); }
    bool isEncrypted() const { return m_encrypted; }
    const Account &account() const { return m_account; }
    bool signsInWithToken() const { return m_account.signIn == SignIn::AccessToken; }
    // Where the access token goes, for the mechanisms that name it.
    TokenTarget tokenTarget() const { return { m_server.host, m_server.port }; }
    const ServerHistory &history() const { return m_history; }
    Outcome &outcome() { return m_outcome; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }

    // Writes bytes as they are, right away.
    void write(const QByteArray &bytes);
    // Bounds the step that starts now: it fails when it has not ended within timeout.
    void boundStep(std::chrono::milliseconds timeout);

    // The answer to the upgrade command (STLS, STARTTLS); unread counts the bytes that came
    // after it and that the client did not read.
    void upgradeAnswered(bool accepted, qsizetype unread);
    // A server known for the upgrade (ServerHistory::knownForUpgrade()) that no longer offers
    // it fails the conversation before any password goes out, and before anything it says is
    // believed; true when it did.
    bool upgradeWithdrawn();
    // A login or password, or an access token, that cannot be sent as it is fails the
    // conversation before the login; true when it did.
    bool credentialsUnsendable();
    // An access token goes over TLS only: on a plain connection that the server does not offer
    // to upgrade, the conversation fails before the login; true when it did.
    bool tokenWithheld();
    // The client ends a refused login itself: it says goodbye and closes whatever the answer.
    void refuseLogin(Failure failure, QByteArrayView words);
    // The answer to the closing command.
    void closingAnswered(bool accepted, QByteArrayView words);
    // Says goodbye while the connection stands, else ends at once.
    void leave();
    // Ends the conversation at once and without an outcome.
    void abandon();
    // The server said goodbye before the answer to the closing command: losing the connection
    // now is no failure.
    void goodbyeHeard() { m_goodbyeHeard = true; }

    void fail(const QString &error, Stream stream, Failure failure = Failure::BrokenReply);
    void failTls(Failure failure, const QString &problem,
        const std::optional<QSslCertificate> &certificate = std::nullopt);
    void streamError(const QString &error, Failure failure);
    void closeConnection();
    void finish();
    void timerEvent(QTimerEvent *event) override;

private:
    void startConnection();
    void listenTo(QTcpSocket *socket);
    QTcpSocket *createPlainSocket();
    QSslSocket *createTlsSocket();
    QSslSocket *tlsSocket() const;
    bool moveToTlsSocket();
    void onSslErrors(const QList<QSslError> &errors);
    void onEncrypted();
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void socketFailed();
    void failClosing(const QString &error);

    using Clock = std::chrono::steady_clock;

    const Protocol m_protocol;
    const LogCategory m_category;
    std::chrono::milliseconds m_connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds m_replyTimeout = DefaultReplyTimeout;

    Phase m_phase = Phase::Idle;
    Account m_account;
    ServerHistory m_history;
    ServerAddress m_server;
    QTcpSocket *m_plainSocket = nullptr; // made for the first plain conversation, then kept
    // The socket of the conversation: the plain one, or a QSslSocket from the start for
    // implicit TLS or after an upgrade.
    QPointer<QTcpSocket> m_socket;
    bool m_encrypted = false; // the conversation runs over TLS
    Failure m_tlsFailure = Failure::None; // a certificate problem found during the handshake
    QString m_tlsProblem;
    std::optional<QSslCertificate> m_offeredCertificate;
    bool m_goodbyeHeard = false;
    Outcome m_outcome;
    // The step's time bound: the timer runs to at least the step's deadline and is restarted
    // only when a step needs it sooner, so that a conversation of many short steps does not
    // restart it for each one.
    QBasicTimer m_timer;
    Clock::time_point m_timerEnd;
    Clock::time_point m_stepDeadline;
};

} // namespace mail
