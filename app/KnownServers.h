#pragma once

#include "mail/Connection.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

// What the mail check learnt of servers, kept across runs in a small file of the program's
// own beside the password key: the servers that completed STLS, where a login without it
// would be a downgrade, and the certificates the user chose to trust. Servers are named by
// their "host:port" key; one line per fact, so deleting a line forgets it.
//
// What was learnt stays known for the whole run even when the file cannot be written; the
// file is read again before each check and merged with what is still waiting to be saved.
class KnownServers
{
public:
    // Told once per run, with the reason, when the file could not be written.
    using SaveFailed = std::function<void(const QString &reason)>;
    // Told once per run, with the whole warning, when the file is ignored for its owner, mode
    // or size.
    using FileIgnored = std::function<void(const QString &warning)>;

    // Beyond this the file is ignored: it was not written by the program.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    explicit KnownServers(QString path = defaultPath());

    static QString defaultPath();

    void onSaveFailed(SaveFailed saveFailed) { m_saveFailed = std::move(saveFailed); }
    void onFileIgnored(FileIgnored fileIgnored) { m_fileIgnored = std::move(fileIgnored); }

    // Reads the file again, so that a line the user deleted is forgotten; what could not be
    // saved yet is kept and saved again.
    void reload();

    // A pinned certificate was seen over TLS, so a login without it is a downgrade too.
    bool requiresStls(const QString &server) const
    {
        return m_stls.contains(server) || m_pins.contains(server);
    }
    QByteArray pinnedCertificate(const QString &server) const { return m_pins.value(server); }
    // What a connection to an account's server field must know; nothing for a field that is no
    // address.
    mail::ServerHistory historyOf(const QString &serverField) const;

    void rememberStls(const QString &server);
    void pin(const QString &server, const QByteArray &fingerprint);

private:
    struct Facts
    {
        QSet<QString> stls;
        QHash<QString, QByteArray> pins;
        bool isEmpty() const { return stls.isEmpty() && pins.isEmpty(); }
    };

    void warnOf(const QString &warning);
    void readFile(const QByteArray &content);
    void merge(const Facts &facts);
    void save();
    QByteArray fileContent() const;

    QString m_path;
    QSet<QString> m_stls;
    QHash<QString, QByteArray> m_pins;
    Facts m_unsaved;
    QByteArrayList m_otherLines; // comments and lines of no known kind, kept as they were
    QString m_lastWarning;
    SaveFailed m_saveFailed;
    bool m_saveFailureTold = false;
    FileIgnored m_fileIgnored;
    bool m_fileWarningTold = false;
};
