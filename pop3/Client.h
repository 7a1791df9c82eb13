#pragma once

#include "pop3/ReplyReader.h"
#include "pop3/ServerAddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <chrono>

namespace pop3 {

class HeaderHolder;

// What one account needs to be polled, exactly as the user typed it.
struct Account
{
    QString server;
    QString login;
    QString password;
};

// The result of one conversation with one account.
struct Outcome
{
    int count = 0; // messages reported by STAT; stays at what was reached
    bool failed = false; // an error from the connection up to the header request
    QString error; // the text of that error
    bool closingFailed = false; // the closing QUIT was refused or the connection broke during it
    QString closingError; // the text of that error
};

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
    // Certificates trusted for pop3s besides the system's.
    void setCaCertificates(const QList<QSslCertificate> &certificates)
    {
        m_caCertificates = certificates;
    }

    // Starts one whole conversation; the header of message 1, when read, goes to holder, which
    // must outlive the check. Ignored while a check runs.
    void check(const Account &account, HeaderHolder &holder);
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
    void startTls(QSslSocket *socket);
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
    void streamError(const QString &error);
    void fail(const QString &error, Stream stream);
    void failClosing(const QString &error);
    void finishSteps();
    void closeConnection();
    void finish();

    std::chrono::milliseconds m_connectTimeout = DefaultConnectTimeout;
    std::chrono::milliseconds m_replyTimeout = DefaultReplyTimeout;
    QList<QSslCertificate> m_caCertificates;

    State m_state = State::Idle;
    Account m_account;
    ServerAddress m_server;
    HeaderHolder *m_holder = nullptr;
    QPointer<QTcpSocket> m_socket; // a QSslSocket for implicit TLS
    ReplyReader m_reader;
    QTimer m_timer;
    Outcome m_outcome;
};

} // namespace pop3
