#include "mail/PlainText.h"

#include <algorithm>

namespace mail {

namespace {

bool breaksLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool changesDirection(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isHarmless(QChar c)
{
    return !breaksLine(c.unicode()) && !changesDirection(c.unicode());
}

} // namespace

// Most text is harmless as it is, and is then shared rather than copied.
QString harmlessText(const QString &text)
{
    if (std::all_of(text.begin(), text.end(), isHarmless))
        return text;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (changesDirection(c.unicode()))
            continue;
        result.append(breaksLine(c.unicode()) ? QChar(u' ') : c);
    }
    return result;
}

} // namespace mail
