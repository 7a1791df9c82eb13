#pragma once

#include <QString>

// The program composes its messages with "\r", "\r\n" or "\n" breaks; widgets want "\n".
inline QString displayLines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The first `limit` characters of a text; a character outside the basic plane counts once and
// is never split.
inline QString leftCharacters(const QString &text, qsizetype limit)
{
    qsizetype end = 0;
    for (qsizetype characters = 0; characters < limit && end < text.size(); ++characters)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}
