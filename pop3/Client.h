#pragma once

#include "pop3/ReplyReader.h"
#include "pop3/ServerAddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <optional>

namespace pop3 {

class HeaderHolder;

// What one account needs to be polled, exactly as the user typed it.
struct Account
{
    QString server;
    QString login;
    QString password;
};

// What the program learnt of an account's server in earlier checks.
struct ServerHistory
{
    bool stlsRequired = false; // the server completed STLS before: never log in without it
    QByteArray pinnedCertificate; // SHA-256 of the one certificate the user trusted, if any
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
    StlsRemoved, // a server that completed STLS before no longer offers it
    BrokenReply, // a reply that breaks the protocol or its limits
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
    bool passwordInClear = false; // PASS went over a plain connection: the server offers no STLS
    bool closingFailed = false; // the closing QUIT was refused or the connection broke during it
    QString closingError; // the text of that error
};

// The SHA-256 digest that pins a certificate to a server; empty for no certificate.
QByteArray certificateFingerprint(const QSslCertificate &certificate);

// Polls one POP3 account per check(): greeting, CAPA, USER, PASS, STAT, "TOP 1 0" when there is
// mail, and QUIT while the connection is still open. Runs on the event loop and ends every
// check with exactly one finished() signal; it never blocks and never spins a nested loop.
class Client : public QObject
{
    Q_OBJECT

public:
    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    static constexpr std::chrono::milliseconds DefaultConnectTimeout { 120'000 };
    static constexpr std::chrono::milliseconds DefaultReplyTimeout { 30'000 };

    // Limit on the connection, including the TLS handshake for pop3s.
    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    // Limit on each whole reply, counted from the moment its command was sent.
    void setReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }

    // Starts one whole conversation; the header of message 1, when read, goes to holder, which
    // must outlive the check. Ignored while a check runs.
    void check(const Account &account, HeaderHolder &holder, const ServerHistory &history = {});
    bool isRunning() const { return m_state != State::Idle; }

Q_SIGNALS:
    void finished(const pop3::Outcome &outcome);

private:
    enum class State {
        Idle, // no check runs
        Connecting, // waiting for the TCP connection (and the TLS handshake)
        Greeting, // waiting for the server's greeting
        Capabilities, // CAPA sent, waiting for its status line
        CapabilityList, // CAPA accepted, reading capability lines up to "."
        StartTls, // STLS sent, waiting for its status line
        Handshake, // STLS accepted, the TLS handshake runs
        User, // USER sent
        Password, // PASS sent
        Status, // STAT sent
        Top, // "TOP 1 0" sent, waiting for its status line
        Header, // TOP accepted, reading header lines up to "."
        LoginQuit, // the login was refused and QUIT sent; the connection closes on any answer
        Quit, // the closing QUIT sent
        Reporting, // the conversation is over and its outcome on the way to finished()
    };

    // Whether the conversation can go on after an error of the account.
    enum class Stream {
        InStep, // the reply was read whole: the closing QUIT can still be sent
        Broken, // replies no longer match commands, or the connection is gone: close it
    };

    void startConnection();
    void adoptSocket(QTcpSocket *socket);
    QSslSocket *createTlsSocket();
    QSslSocket *tlsSocket() const;
    bool moveToTlsSocket();
    QSslConfiguration tlsConfiguration() const;
    void onSslErrors(const QList<QSslError> &errors);
    void onEncrypted();
    void upgradeConnection();
    void handleCapabilities(const QByteArray &list);
    void send(const QByteArray &command, const QByteArray &logged = {});
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void onTimeout();
    bool awaitsReply() const;
    void processReplies();
    bool handleUnit();
    void handleStatus(const QByteArray &line);
    void handleBody(const QByteArray &body);
    void sendUser();
    void refuseLogin(const QByteArray &line);
    void readCount(const QByteArray &line);
    void streamError(const QString &error, Failure failure);
    void socketFailed();
    void fail(const QString &error, Stream stream, Failure failure = Failure::BrokenReply);
    void failTls(Failure failure, const QString &problem,
        const std::optional<QSslCertificate> &certificate = std::nullopt);
    void failClosing(const QString &error);
    void finishSteps();
    void closeConnection();
    void finish();

    std::chrono::milliseconds m_connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds m_replyTimeout = DefaultReplyTimeout;

    State m_state = State::Idle;
    Account m_account;
    ServerHistory m_history;
    ServerAddress m_server;
    HeaderHolder *m_holder = nullptr;
    QPointer<QTcpSocket> m_socket; // a QSslSocket from the start for implicit TLS, or after STLS
    bool m_encrypted = false; // the conversation runs over TLS
    Failure m_tlsFailure = Failure::None; // a certificate problem found during the handshake
    QString m_tlsProblem;
    std::optional<QSslCertificate> m_offeredCertificate;
    ReplyReader m_reader;
    QTimer m_timer;
    Outcome m_outcome;
};

} // namespace pop3
