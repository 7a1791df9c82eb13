#include "app/AnnouncedMail.h"

#include "app/MailCheck.h"
#include "platform/files/PrivateFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QJsonArray idArray(const QSet<QByteArray> &ids)
{
    QByteArrayList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray array;
    for (const QByteArray &id : sorted)
        array.append(QString::fromLatin1(id));
    return array;
}

QSet<QByteArray> idSet(const QJsonArray &array)
{
    QSet<QByteArray> ids;
    for (const QJsonValue &id : array)
        ids.insert(id.toString().toLatin1());
    return ids;
}

} // namespace

AnnouncedMail::AnnouncedMail(QString path)
    : m_path(std::move(path))
{ }

QString AnnouncedMail::defaultPath()
{
    return privateDataFolder() + QStringLiteral("/announced");
}

// Read when first needed: a run without the option never reads it.
void AnnouncedMail::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const PrivateRead read = readPrivateFile(m_path, MaxFileSize, Secrecy::Plain);
    // A file refused for its owner or mode is written anew at the next save.
    if (!read.warning.isEmpty())
        qCWarning(lcCheck).noquote() << read.warning;
    if (read.status != PrivateRead::Status::Read)
        return;
    const QJsonArray accounts
        = QJsonDocument::fromJson(read.content).object()[u"accounts"].toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(accounts.size(), 3); ++i) {
        const QJsonObject stored = accounts.at(i).toObject();
        Mailbox &mailbox = m_mailboxes[i];
        mailbox.name = stored[u"mailbox"].toString();
        mailbox.count = stored[u"count"].toInt();
        mailbox.byIds = stored[u"byIds"].toBool();
        mailbox.uidValidity = stored[u"uidValidity"].toString().toLatin1();
        mailbox.ids = idSet(stored[u"ids"].toArray());
    }
}

// By names when both this check and the last announcement have them for the same UIDVALIDITY:
// any name not announced is new. Otherwise by count, so that a server that stops giving names,
// or a mailbox rebuilt with a new UIDVALIDITY, gives at most one notice, and only if it grew.
bool AnnouncedMail::takeNew(int account, const QString &mailbox, const mail::Outcome &outcome)
{
    if (outcome.failed)
        return false;
    load();
    Mailbox &known = m_mailboxes.at(account - 1);
    if (known.name != mailbox) {
        known = Mailbox();
        known.name = mailbox;
    }
    const QSet<QByteArray> ids = outcome.messageIdsRead
        ? QSet<QByteArray>(outcome.messageIds.cbegin(), outcome.messageIds.cend())
        : QSet<QByteArray>();
    const bool comparableNames
        = outcome.messageIdsRead && known.byIds && known.uidValidity == outcome.uidValidity;
    const bool fresh = comparableNames ? std::any_of(ids.cbegin(), ids.cend(),
                           [&known](const QByteArray &id) { return !known.ids.contains(id); })
                                       : outcome.count > known.count;
    Mailbox now { mailbox, outcome.count, outcome.messageIdsRead, outcome.uidValidity, ids };
    const bool changed = now.count != known.count || now.byIds != known.byIds
        || now.uidValidity != known.uidValidity || now.ids != known.ids;
    known = std::move(now);
    m_changed = m_changed || changed;
    return fresh;
}

QByteArray AnnouncedMail::fileContent() const
{
    QJsonArray accounts;
    for (const Mailbox &mailbox : m_mailboxes) {
        accounts.append(QJsonObject { { u"mailbox"_qs, mailbox.name },
            { u"count"_qs, mailbox.count }, { u"byIds"_qs, mailbox.byIds },
            { u"uidValidity"_qs, QString::fromLatin1(mailbox.uidValidity) },
            { u"ids"_qs, idArray(mailbox.ids) } });
    }
    return QJsonDocument(QJsonObject { { u"accounts"_qs, accounts } })
        .toJson(QJsonDocument::Compact);
}

std::optional<QString> AnnouncedMail::save()
{
    if (!m_changed)
        return std::nullopt;
    const PrivateWrite write = writePrivateFile(m_path, fileContent());
    if (!write.written)
        return write.reason;
    m_changed = false;
    return std::nullopt;
}
