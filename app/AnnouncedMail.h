#pragma once

#include "mail/Connection.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

// What "N'annoncer que les nouveaux messages" has announced of each account, kept across runs in
// a private file of the data folder (written whole), so that a restart announces nothing twice.
// An account is known by its messages' lasting names when its server gives them (POP3 UIDL,
// IMAP UIDs within one UIDVALIDITY), else by its message count.
class AnnouncedMail
{
public:
    // Beyond this the file is ignored: it was not written by the program.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    explicit AnnouncedMail(QString path = defaultPath());
    static QString defaultPath();

    // Whether the account's outcome shows mail that was not announced before; what the outcome
    // holds becomes what was announced. `mailbox` names the account's mailbox (its server and
    // login): another mailbox in the same account starts afresh. A failed outcome changes
    // nothing.
    bool takeNew(int account, const QString &mailbox, const mail::Outcome &outcome);

    // Writes the file when something changed since the last write; the reason when it could
    // not be written (it is written again after the next check).
    std::optional<QString> save();

private:
    struct Mailbox
    {
        QString name; // server and login, empty for an account never announced
        int count = 0;
        bool byIds = false; // ids holds every message's name
        QByteArray uidValidity;
        QSet<QByteArray> ids;
    };

    void load();
    QByteArray fileContent() const;

    QString m_path;
    bool m_loaded = false;
    bool m_changed = false;
    std::array<Mailbox, 3> m_mailboxes;
};
