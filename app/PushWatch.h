#pragma once

#include "app/AccessTokens.h"
#include "imap/Client.h"
#include "mail/HeaderHolder.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class KnownServers;

// Keeps one IDLE connection open per watched IMAP account whose server offers IDLE, tells when
// one of them hears of changes to its INBOX, and checks an account on its own connection when
// asked, without a new login. A dropped connection comes back after a delay that starts at the
// first retry delay and doubles up to the longest one (the check interval), and tells of a
// change once back, as the mail may have changed meanwhile; a server without IDLE is left to
// the periodic checks. Every connection, a reconnection included, reads what is known of its
// server at the moment it connects, and an account that signs in with a token gets a fresh
// one; a session that its server ended because the token expired comes back at once with a new
// token.
//
// A server's lockout counts refused logins, whoever makes them: once a login of an account was
// refused, by its connection or by a check, no connection of that account logs in until a check
// of it goes through or its settings change. A connection dropped again and again without a
// lasting IDLE waits for the next check of its account before each further attempt.
class PushWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultFirstRetry { 30'000 };
    // Drops in a row, without an IDLE that lasted the first retry delay, before the connection
    // waits for a check of its account.
    static constexpr int FailuresBeforeWaiting = 5;

    explicit PushWatch(const KnownServers &known, QObject *parent = nullptr);
    ~PushWatch() override;

    // Watches these accounts: connections of accounts no longer listed, or changed, close;
    // new ones open. Does nothing for an account already watched as it is.
    void watch(const QList<mail::Account> &accounts);
    // Closes every connection; nothing is watched until the next watch().
    void stop();
    // After a wake-up or when the network comes back: every connection waiting to come back
    // is tried at once, and the retry delays start again from the first.
    void reconnectNow();
    void setLongestRetry(std::chrono::milliseconds delay) { m_longestRetry = delay; }
    void setFirstRetry(std::chrono::milliseconds delay) { m_firstRetry = delay; }
    void setIdleRenewal(std::chrono::milliseconds renewal) { m_idleRenewal = renewal; }
    // Where the connections of accounts that sign in with a token, or through the desktop, get
    // what their login needs each time they log in; without it, such accounts are not watched.
    void useTokensFrom(AccessTokens &tokens) { m_tokens = &tokens; }
    // Connections in IDLE now.
    int watchingCount() const;
    // A check of this account ended with this outcome: a refused login keeps the account's
    // connection closed; a check that went through lets it log in again; any other check lets a
    // connection waiting after repeated drops try once more.
    void accountChecked(const mail::Account &account, const mail::Outcome &outcome);
    // Counts the account's unseen mail on its connection (see imap::Client::checkWhileWatching);
    // checked() tells the result. Nothing happens for an account without an open connection:
    // it is checked when its connection comes back.
    void checkAccount(const mail::Account &account);

Q_SIGNALS:
    // INBOX of this account may hold other unseen mail than at its last check.
    void inboxChanged(const mail::Account &account);
    // A check by checkAccount() went through; the oldest unseen message's header, if any, is in
    // header until the next check of the account.
    void checked(const mail::Account &account, const mail::Outcome &outcome,
        const mail::HeaderHolder &header);

private:
    struct Connection;
    void open(Connection &connection);
    void idling(Connection &connection);
    void logIn(Connection &connection, const AccessTokens::Fetched &login);
    void dropped(Connection &connection, const mail::Outcome &outcome);
    bool refused(const mail::Account &account) const;
    void rememberRefusal(const mail::Account &account);
    Connection *connectionOf(const mail::Account &account) const;

    const KnownServers &m_known;
    AccessTokens *m_tokens = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    // Accounts, as they were set, whose last login was refused; kept while they stay watched,
    // across a stop() and the next watch().
    QList<mail::Account> m_refused;
    std::chrono::milliseconds m_firstRetry = DefaultFirstRetry;
    std::chrono::milliseconds m_longestRetry = DefaultFirstRetry * 20;
    std::chrono::milliseconds m_idleRenewal = imap::Client::DefaultIdleRenewal;
};
