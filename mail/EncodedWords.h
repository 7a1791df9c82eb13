#pragma once

#include <QByteArrayView>
#include <QString>

namespace mail {

// Bytes of a header that no encoded word names a charset for, read as mail programs read them:
// as UTF-8 when they are valid UTF-8, else as Windows-1252.
QString decodeRawText(QByteArrayView bytes);

// The text of a header value with its RFC 2047 encoded words ("=?UTF-8?B?...?=") decoded.
// Adjacent words of one charset are decoded together, so a character split between two words
// stays whole; the white space between two encoded words goes. A word whose charset is unknown
// is read like raw bytes; text that only looks like an encoded word stays as it is.
QString decodeEncodedWords(QByteArrayView value);

} // namespace mail
