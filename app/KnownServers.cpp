/*
 * Keeps the servers that completed STLS and the certificate fingerprints the user pinned, both in
 * memory and in a private file. reload reads the file, rebuilds both sets from its lines and
 * merges back the facts still unsaved, writing again if any remain. rememberStls and pin add to
 * the sets and to those unsaved facts and write at once, and only a successful write clears the
 * unsaved facts. Lines of no known kind are written back untouched, and an ignored file or a
 * failed write reaches its callback once per run.
 */
#include "app/KnownServers.h"

#include "mail/ServerAddress.h"
#include "platform/files/PrivateFiles.h"

#include <QLoggingCategory>

#include <algorithm>

// Only warnings and above are shown unless logging rules say otherwise.
Q_LOGGING_CATEGORY(lcKnownServers, "tarvemo.check", QtWarningMsg)

namespace {

const QByteArray StlsKind = "stls";
const QByteArray PinKind = "pin";
// A SHA-256 digest.
constexpr qsizetype FingerprintSize = 32;

// Written at the head of every save; readFile skips lines equal to one of these, so they are not
// also kept as other lines and doubled.
const QByteArrayList Explanation {
    "# Servers known to Tarvemo. Delete a line to forget what it says, or this file to "
    "forget all.",
    "# stls <server>: the server completed STLS, so it is never used without it again.",
    "# pin <server> <SHA-256>: the certificate you chose to trust for that server.",
};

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

// A file that cannot be trusted is ignored and leaves what is known as it was.
void KnownServers::reload()
{
    const PrivateRead read = readPrivateFile(m_path, MaxFileSize, Secrecy::Plain);
    warnOf(read.warning);
    if (read.status == PrivateRead::Status::Refused)
        return;
    readFile(read.content);
    // Facts a failed write left unsaved are written again, now merged with what the file says.
    if (!m_unsaved.isEmpty())
        save();
}

// The log has each new warning; the user hears of the first one (the file is read before every
// check, and a file left as it is would say the same again and again).
void KnownServers::warnOf(const QString &warning)
{
    if (warning != m_lastWarning && !warning.isEmpty())
        qCWarning(lcKnownServers).noquote() << warning;
    m_lastWarning = warning;
    // With no callback set, the flag stays false, so a callback set later still hears of the next
    // warning.
    if (warning.isEmpty() || m_fileWarningTold || !m_fileIgnored)
        return;
    m_fileWarningTold = true;
    m_fileIgnored(warning);
}

void KnownServers::readFile(const QByteArray &content)
{
    m_stls.clear();
    m_pins.clear();
    m_otherLines.clear();
    for (const QByteArray &line : content.split('\n')) {
        // For example, "pin host:port" followed by 64 hex digits decodes to 32 bytes and is
        // pinned; a shorter digest, or "stls" with a third word, matches no kind and is kept as an
        // other line.
        const QList<QByteArray> words = line.simplified().split(' ');
        const QByteArray fingerprint
            = words.size() == 3 ? QByteArray::fromHex(words.at(2)) : QByteArray();
        if (words.size() == 2 && words.at(0) == StlsKind)
            m_stls.insert(QString::fromUtf8(words.at(1)));
        else if (words.at(0) == PinKind && fingerprint.size() == FingerprintSize)
            m_pins.insert(QString::fromUtf8(words.at(1)), fingerprint);
        else if (!line.isEmpty() && !Explanation.contains(line))
            m_otherLines.append(line);
    }
    // Merged after the file so that a fact not yet written survives the user rewriting the file.
    merge(m_unsaved);
}

void KnownServers::merge(const Facts &facts)
{
    m_stls.unite(facts.stls);
    // For a server in both, the unsaved fingerprint replaces the file's.
    m_pins.insert(facts.pins);
}

void KnownServers::rememberStls(const QString &server)
{
    // A server already known is not written again, so checks do not rewrite the file each time.
    if (m_stls.contains(server))
        return;
    m_stls.insert(server);
    m_unsaved.stls.insert(server);
    save();
}

void KnownServers::pin(const QString &server, const QByteArray &fingerprint)
{
    m_pins.insert(server, fingerprint);
    m_unsaved.pins.insert(server, fingerprint);
    save();
}

// Lines in a stable order, so that the file reads the same from one save to the next.
QByteArray KnownServers::fileContent() const
{
    QByteArrayList lines = Explanation + m_otherLines;
    QStringList stls(m_stls.begin(), m_stls.end());
    std::sort(stls.begin(), stls.end());
    for (const QString &server : stls)
        lines.append(StlsKind + ' ' + server.toUtf8());
    QStringList pinned = m_pins.keys();
    std::sort(pinned.begin(), pinned.end());
    for (const QString &server : pinned)
        lines.append(PinKind + ' ' + server.toUtf8() + ' ' + m_pins.value(server).toHex());
    // The trailing newline leaves an empty last piece on reading, which readFile skips.
    return lines.join('\n') + '\n';
}

void KnownServers::save()
{
    const PrivateWrite write = writePrivateFile(m_path, fileContent());
    if (write.written) {
        // On failure the unsaved facts stay, and the next reload tries to write them again.
        m_unsaved = {};
        return;
    }
    qCWarning(lcKnownServers).noquote() << "the known servers are not saved:" << write.reason;
    if (m_saveFailureTold || !m_saveFailed)
        return;
    m_saveFailureTold = true;
    m_saveFailed(write.reason);
}

mail::ServerHistory KnownServers::historyOf(const QString &serverField) const
{
    const std::optional<mail::ServerAddress> address = mail::parseServer(serverField);
    if (!address)
        return {};
    const QString key = mail::serverKey(*address);
    return { requiresStls(key), pinnedCertificate(key) };
}
