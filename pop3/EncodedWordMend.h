#pragma once

#include <QByteArray>

namespace pop3 {

// GMime 3.2.13 joins the payloads of adjacent B-encoded words of one charset before decoding
// them, so padding ("=") at the end of the first word cuts off the words after it, and it
// loses the last byte of base64 without padding. This rewrites each run of adjacent B-encoded
// words of one charset, and each unpadded one, as a single correctly padded word, which every
// GMime decodes alike. It can go once the base GMime has the fix (3.2.14).
QByteArray mendEncodedWords(const QByteArray &header);

} // namespace pop3
