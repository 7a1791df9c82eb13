#pragma once

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// GNOME's online accounts for real, as a user's session has them: the accounts daemon on a
// private session bus, its accounts in the private configuration folder, and what it holds of
// each in a real keyring. Both are written before the daemon starts, which reads them then.
class GoaDesktop
{
public:
    struct Account
    {
        QString id; // "account_1": the name of its group in the daemon's file, and its id
        QString provider; // "google", "imap_smtp"
        QString identity;
        QStringList settings {}; // further lines of its group ("MailEnabled=true"...)
        // What the daemon keeps in the keyring for it, as the GVariant text it reads back; none
        // when empty, as after the user removed it.
        QString credentials {};
    };

    explicit GoaDesktop(const QList<Account> &accounts);
    ~GoaDesktop();
    GoaDesktop(const GoaDesktop &) = delete;
    GoaDesktop &operator=(const GoaDesktop &) = delete;

    // Why the daemons did not start; empty when all is well.
    QString error() const { return m_error; }
    QDBusConnection connection() const { return m_bus.connection(); }

private:
    bool startKeyring();
    bool storeCredentials(const Account &account);
    bool writeAccounts(const QList<Account> &accounts);
    bool startAccountsDaemon();
    bool waitForName(const QString &name, QProcess &owner);
    bool fail(const QString &error); // false, with error() set

    PrivateBus m_bus;
    QProcess m_keyring;
    QProcess m_daemon;
    QString m_error;
};
