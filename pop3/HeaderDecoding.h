#pragma once

#include <QByteArray>
#include <QString>

namespace pop3 {

// The sender and subject of a message header, decoded and made safe to show on one line.
struct DecodedHeader
{
    QString fromName;
    QString fromAddress;
    QString subject;
};

} // namespace pop3

// The entry point of the header decoding module: decodes a raw header as the server sent it
// (lines joined by CRLF). Fields the header lacks stay empty.
extern "C" Q_DECL_EXPORT void tarvemo_decode_header(
    const QByteArray &raw, pop3::DecodedHeader &decoded);
