#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The mail accounts the desktop itself holds (its "online accounts"), which the user signed in
// to once for every program: an account of the program may use one instead of a server and a
// password of its own.
class OnlineAccounts
{
public:
    struct MailAccount
    {
        QString id; // the desktop's own name for it, which lasts
        QString provider; // the provider's name as the desktop shows it ("Google"...)
        QString address; // the mail address
        QString imapHost; // a host name, or host:port
        QString imapUserName;
        bool useSsl = false; // IMAP over TLS from the start
        bool useTls = false; // STARTTLS
        bool signsInWithToken = false; // OAuth2, else a password the desktop keeps
        // Why the desktop wants the user to sign in again, in its words; empty when it is fine.
        QString attentionNeeded;
    };
    using Listed = std::function<void(const QList<MailAccount> &accounts, const QString &failure)>;
    // The secret for one login (an access token, or the desktop's password for the account);
    // or, when none came, why not, in a few French words.
    using SecretReady = std::function<void(const QString &secret, const QString &failure)>;

    virtual ~OnlineAccounts() = default;
    // Each call answers from the event loop, unless context is gone by then.
    virtual void listMailAccounts(QObject *context, Listed listed) = 0;
    virtual void secret(const QString &id, QObject *context, SecretReady ready) = 0;
};
