#pragma once

#include "mail/Connection.h"
#include "pop3/ReplyReader.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

#include <optional>

namespace mail {
class HeaderHolder;
}

namespace pop3 {

// Polls one POP3 account per check(): greeting, CAPA, STLS when offered, USER and PASS (or, with
// an access token, AUTH OAUTHBEARER or XOAUTH2 over TLS only), STAT, UIDL when the account lists
// its messages and the server offers it, "TOP 1 0" when there is mail, and QUIT while the
// connection is still open. Ends every check
// with exactly one finished() signal (see mail::Connection).
class Client : public mail::Connection
{
    Q_OBJECT

public:
    explicit Client(QObject *parent = nullptr);

    // A mailbox larger than this is compared by its count: its UIDL listing could pass the
    // reply reader's bound on a body.
    static constexpr int MaxListedMessages = 2000;

    // Starts one whole conversation; the header of message 1, when read, goes to holder, which
    // must outlive the check. Ignored while a check runs.
    void check(const mail::Account &account, mail::HeaderHolder &holder,
        const mail::ServerHistory &history = {});

private:
    // The step of the conversation, while the connection is talking.
    enum class State {
        Greeting, // waiting for the server's greeting
        Capabilities, // CAPA sent, waiting for its status line
        CapabilityList, // CAPA accepted, reading capability lines up to "."
        StartTls, // STLS sent, waiting for its status line
        User, // USER sent
        Password, // PASS sent
        Authenticate, // AUTH with a token mechanism sent, waiting for the go-ahead
        TokenSent, // the access token sent
        TokenChallenged, // the token refused with a challenge, which the client answered
        Status, // STAT sent
        UniqueIds, // UIDL sent, waiting for its status line
        UniqueIdList, // UIDL accepted, reading "number unique-id" lines up to "."
        Top, // "TOP 1 0" sent, waiting for its status line
        Header, // TOP accepted, reading header lines up to "."
    };

    void received(QByteArrayView bytes) override;
    void upgraded() override;
    void sendClosing() override;
    void conversationEnds() override;

    void askCapabilities();
    void handleCapabilities(QByteArrayView list);
    void send(QByteArrayView command, QByteArrayView logged = {});
    void processReplies();
    bool readsBody() const;
    bool handleUnit();
    void handleStatus(const QByteArray &line);
    void handleBody(const QByteArray &body);
    void logIn();
    void askTokenMechanism();
    void sendToken();
    void readTokenAnswer(const QByteArray &line);
    void readCount(const QByteArray &line);
    void readUniqueIds(QByteArrayView list);
    void askHeader();

    State m_state = State::Greeting;
    bool m_offersUidl = false; // the capabilities read last list UIDL
    mail::HeaderHolder *m_holder = nullptr;
    ReplyReader m_reader;
    QByteArrayList m_saslMechanisms; // the SASL line of the last CAPA reply
    std::optional<mail::TokenMechanism> m_tokenMechanism; // while logging in with a token
};

} // namespace pop3
