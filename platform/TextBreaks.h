#pragma once

#include <QString>

// The program composes its messages with "\r", "\r\n" or "\n" breaks; widgets want "\n".
inline QString displayLines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A text's lines as one sentence, as a screen reader says it: no breaks, no blanks at its ends.
inline QString spokenLines(const QString &text)
{
    return displayLines(text).simplified();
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

// Plain text for a reader of markup: it reserves "&", "<" and ">" in text (quotes matter
// inside attributes alone), so those go as entities.
inline QString plainTextAsMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}
