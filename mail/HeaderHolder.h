#pragma once

#include <QByteArray>
#include <QString>

namespace mail {

// Holds the sender and subject of the last message header that was read, decoded from the
// header's encoded words and made safe to show on one line.
class HeaderHolder
{
public:
    void clear();
    // Takes a raw header as the server sent it (lines joined by CRLF).
    void setHeader(const QByteArray &raw);

    // The first address of the From field: its display name and the address itself.
    QString fromName() const { return m_fromName; }
    QString fromAddress() const { return m_fromAddress; }
    QString subject() const { return m_subject; }

private:
    QString m_fromName;
    QString m_fromAddress;
    QString m_subject;
};

} // namespace mail
