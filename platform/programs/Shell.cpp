#include "platform/programs/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <optional>

namespace {

const QString mailtoType = QStringLiteral("x-scheme-handler/mailto");

// The keys of one group of a desktop entry or a mimeapps.list file; localised keys are left out.
QHash<QString, QString> readGroup(const QString &path, const QString &group)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0 && !line.startsWith(u'#'))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

std::optional<QString> findEntry(const QString &desktopEntry)
{
    for (const QString &folder : DesktopShell::applicationFolders()) {
        const QString path = folder + u'/' + desktopEntry;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

// A string value's escapes: "\s", "\n", "\t", "\r" and "\\".
QString unescapeValue(const QString &value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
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

// Field codes stand for files, URLs, the icon or the name; the program is started without any.
// Flatpak wraps its file codes in "@@u" ... "@@".
bool isFieldCode(const QString &argument)
{
    static const QStringList codes { QStringLiteral("@@"), QStringLiteral("@@u"),
        QStringLiteral("@@f") };
    return (argument.size() == 2 && argument[0] == u'%' && argument[1] != u'%')
        || codes.contains(argument);
}

// The mimeapps.list files in the order the desktop reads them, the current desktop's first.
QStringList mimeappsLists()
{
    QStringList names;
    const QStringList desktops
        = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops)
        names << desktop + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    QStringList lists;
    const QStringList folders
        = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)
        + QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : folders) {
        for (const QString &name : names)
            lists << folder + u'/' + name;
    }
    return lists;
}

} // namespace

QString DesktopShell::resolveProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.contains(u'/')) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty() && program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        found = QStandardPaths::findExecutable(program.chopped(4));
    return found;
}

QStringList DesktopShell::execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    const QString value = unescapeValue(exec);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (inQuotes && c == u'\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == u'"') {
            inQuotes = !inQuotes;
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
    arguments.removeIf(isFieldCode);
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
    return arguments;
}

QStringList DesktopShell::applicationFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &exported :
        { dataHome + QStringLiteral("/flatpak/exports/share/applications"),
            QStringLiteral("/var/lib/flatpak/exports/share/applications"),
            QStringLiteral("/var/lib/snapd/desktop/applications") }) {
        if (!folders.contains(exported))
            folders << exported;
    }
    return folders;
}

bool DesktopShell::openDocument(const QString &path)
{
    return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::startProgram(const QString &program)
{
    const QString executable = resolveProgram(program);
    return !executable.isEmpty() && QProcess::startDetached(executable, {});
}

bool DesktopShell::startApplication(const QString &desktopEntry)
{
    const std::optional<QString> path = findEntry(desktopEntry);
    if (!path)
        return false;
    const auto keys = readGroup(*path, QStringLiteral("Desktop Entry"));
    QStringList arguments = execArguments(keys.value(QStringLiteral("Exec")));
    if (arguments.isEmpty() || keys.value(QStringLiteral("Hidden")) == u"true")
        return false;
    const QString executable = resolveProgram(arguments.takeFirst());
    return !executable.isEmpty() && QProcess::startDetached(executable, arguments);
}

// The first installed handler named by the desktop's defaults, else any installed entry that
// says it handles mailto links.
QString DesktopShell::defaultMailApplication()
{
    for (const QString &list : mimeappsLists()) {
        const QString handlers
            = readGroup(list, QStringLiteral("Default Applications")).value(mailtoType);
        for (const QString &entry : handlers.split(u';', Qt::SkipEmptyParts)) {
            if (findEntry(entry))
                return entry;
        }
    }
    for (const QString &folder : applicationFolders()) {
        const QStringList entries
            = QDir(folder).entryList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name);
        for (const QString &entry : entries) {
            const QString types = readGroup(folder + u'/' + entry, QStringLiteral("Desktop Entry"))
                                      .value(QStringLiteral("MimeType"));
            if (types.split(u';').contains(mailtoType))
                return entry;
        }
    }
    return {};
}
