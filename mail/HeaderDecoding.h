#pragma once

#include <QByteArray>
#include <QString>

namespace mail {

// The sender and subject of a message header, decoded and made safe to show on one line.
struct DecodedHeader
{
    QString fromName;
    QString fromAddress;
    QString subject;
};

// Decodes a raw header as the server sent it (lines joined by CRLF or LF). Fields the header
// lacks stay empty.
DecodedHeader decodeHeader(const QByteArray &raw);

} // namespace mail
