#include "app/KnownServers.h"

#include "platform/files/PrivateFiles.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcKnownServers, "tarvemo.check", QtWarningMsg)

namespace {

const QByteArray StlsKind = "stls";
const QByteArray PinKind = "pin";
// A SHA-256 digest.
constexpr qsizetype FingerprintSize = 32;

} // namespace

KnownServers::KnownServers(QString path)
    : m_path(std::move(path))
{
    reload();
}

QString KnownServers::defaultPath()
{
    return privateDataFolder() + QStringLiteral("/servers");
}

void KnownServers::reload()
{
    m_stls.clear();
    m_pins.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && words.at(0) == StlsKind) {
            m_stls.insert(QString::fromUtf8(words.at(1)));
        } else if (words.size() == 3 && words.at(0) == PinKind) {
            const QByteArray fingerprint = QByteArray::fromHex(words.at(2));
            if (fingerprint.size() == FingerprintSize)
                m_pins.insert(QString::fromUtf8(words.at(1)), fingerprint);
        }
    }
}

void KnownServers::rememberStls(const QString &server)
{
    if (m_stls.contains(server))
        return;
    m_stls.insert(server);
    save();
}

void KnownServers::pin(const QString &server, const QByteArray &fingerprint)
{
    m_pins.insert(server, fingerprint);
    save();
}

// Lines in a stable order, so that the file reads the same from one save to the next.
void KnownServers::save() const
{
    QByteArrayList lines {
        "# Servers known to Tarvemo. Delete a line to forget what it says, or this file to "
        "forget all.",
        "# stls <server>: the server completed STLS, so it is never used without it again.",
        "# pin <server> <SHA-256>: the certificate you chose to trust for that server.",
    };
    QStringList stls(m_stls.begin(), m_stls.end());
    std::sort(stls.begin(), stls.end());
    for (const QString &server : stls)
        lines.append(StlsKind + ' ' + server.toUtf8());
    QStringList pinned = m_pins.keys();
    std::sort(pinned.begin(), pinned.end());
    for (const QString &server : pinned)
        lines.append(PinKind + ' ' + server.toUtf8() + ' ' + m_pins.value(server).toHex());
    if (!writePrivateFile(m_path, lines.join('\n') + '\n'))
        qCWarning(lcKnownServers) << "cannot write" << m_path;
}
