#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

// What the mail check learnt of servers, kept across runs in a small file of the program's
// own beside the password key: the servers that completed STLS, where a login without it
// would be a downgrade, and the certificates the user chose to trust. Servers are named by
// their "host:port" key; one line per fact, so deleting a line forgets it.
class KnownServers
{
public:
    explicit KnownServers(QString path = defaultPath());

    static QString defaultPath();

    // Reads the file again, so that a line the user deleted is forgotten.
    void reload();

    bool requiresStls(const QString &server) const { return m_stls.contains(server); }
    QByteArray pinnedCertificate(const QString &server) const { return m_pins.value(server); }

    void rememberStls(const QString &server);
    void pin(const QString &server, const QByteArray &fingerprint);

private:
    void save() const;

    QString m_path;
    QSet<QString> m_stls;
    QHash<QString, QByteArray> m_pins;
};
