/*
 * Makes decoded text fit on one line, one UTF-16 unit at a time: each control character and each
 * line or paragraph separator becomes a space, and each bidirectional embedding, override or
 * isolate control is dropped.
 */
#include "pop3/PlainText.h"

namespace pop3 {

namespace {

bool breaksLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool changesDirection(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString harmlessText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (changesDirection(c.unicode()))
            continue;
        result.append(breaksLine(c.unicode()) ? QChar(u' ') : c);
    }
    return result;
}

} // namespace pop3
