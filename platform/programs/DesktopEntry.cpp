/*
 * Reads desktop entry key files by hand. readDesktopEntryGroup collects the raw key=value pairs of
 * one group, and desktopEntryString undoes the string escapes. execArguments undoes those escapes,
 * then the Exec quoting, drops field codes and turns "%%" back into "%". readApplicationEntry
 * combines them for the "Desktop Entry" group.
 */
#include "platform/programs/DesktopEntry.h"

#include <QFile>
#include <QTextStream>

namespace {

// Field codes stand for files, URLs, the icon or the name; the program is started without any.
// Flatpak wraps its file codes in "@@u" ... "@@".
bool isFieldCode(const QString &argument)
{
    static const QStringList codes { QStringLiteral("@@"), QStringLiteral("@@u"),
        QStringLiteral("@@f") };
    // A two-character "%x" with x other than '%' is a field code, while "%%" stays as an argument
    // until it is turned into "%".
    return (argument.size() == 2 && argument[0] == u'%' && argument[1] != u'%')
        || codes.contains(argument);
}

} // namespace

QHash<QString, QString> readDesktopEntryGroup(const QString &path, const QString &group)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        // Lines are trimmed first, so indented headers and keys still match.
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Every header switches the state, so a group written twice contributes both parts,
            // and a repeated key keeps its last value.
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines without '=' and lines with an empty key. Lines starting with '#'
        // are skipped even when they hold '='.
        if (inGroup && equals > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

QString desktopEntryString(const QString &value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        // The four letter escapes map to their characters; any other escaped character, "\\"
        // included, stands for itself.
        const QChar next = value[++i];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else
            result += next;
    }
    return result;
}

QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    // String escapes are undone before the Exec quoting is read: "\\\\" in the file becomes "\\"
    // here, and one backslash inside quotes below.
    const QString value = desktopEntryString(exec);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Inside quotes, a backslash takes the next character literally, so \" keeps a quote
        // inside the word.
        if (inQuotes && c == u'\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            // Setting started here keeps "" as an empty argument instead of dropping it.
            started = true;
        } else if (c == u' ' && !inQuotes) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    // Example: foo "a b" %U --x=%%1 gives foo, a b and --x=%1.
    arguments.removeIf(isFieldCode);
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
    return arguments;
}

ApplicationEntry readApplicationEntry(const QString &path)
{
    const auto keys = readDesktopEntryGroup(path, QStringLiteral("Desktop Entry"));
    // A missing file or group gives empty keys and so an empty command. Hidden counts only when
    // exactly "true", and a trailing ';' in MimeType adds no empty type.
    return { execArguments(keys.value(QStringLiteral("Exec"))),
        desktopEntryString(keys.value(QStringLiteral("Icon"))),
        keys.value(QStringLiteral("Hidden")) == u"true",
        keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts) };
}
