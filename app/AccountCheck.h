#pragma once

#include "imap/Client.h"
#include "mail/ServerAddress.h"
#include "pop3/Client.h"

#include <QObject>

#include <optional>

// "Check this account": one conversation with one mailbox, whatever protocol its server speaks,
// ending in one finished() outcome. The mail check sees accounts only through it.
class AccountCheck : public QObject
{
    Q_OBJECT

public:
    virtual void check(const mail::Account &account, mail::HeaderHolder &holder,
        const mail::ServerHistory &history)
        = 0;

Q_SIGNALS:
    void finished(const mail::Outcome &outcome);
};

// An account check over one protocol's client.
template <typename Client> class ProtocolCheck final : public AccountCheck
{
public:
    ProtocolCheck() { connect(&m_client, &Client::finished, this, &AccountCheck::finished); }

    void check(const mail::Account &account, mail::HeaderHolder &holder,
        const mail::ServerHistory &history) override
    {
        m_client.check(account, holder, history);
    }

    Client &client() { return m_client; }

private:
    Client m_client;
};

// The checks of both protocols, and which one an account's server field calls for; a field
// that is no address goes to the POP3 check, which reports it.
class AccountChecks
{
public:
    AccountCheck &forServer(const std::optional<mail::ServerAddress> &address)
    {
        if (address && address->protocol == mail::Protocol::Imap)
            return m_imap;
        return m_pop3;
    }
    ProtocolCheck<pop3::Client> &pop3Check() { return m_pop3; }
    ProtocolCheck<imap::Client> &imapCheck() { return m_imap; }

private:
    ProtocolCheck<pop3::Client> m_pop3;
    ProtocolCheck<imap::Client> m_imap;
};
