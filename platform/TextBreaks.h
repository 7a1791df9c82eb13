#pragma once

#include <QString>

// The program composes its messages with "\r", "\r\n" or "\n" breaks; widgets want "\n".
inline QString displayLines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
