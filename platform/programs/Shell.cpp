/*
 * Resolves program names and desktop entries and starts them detached, opens files and URLs
 * through QDesktopServices, and finds the default mailto handler. The application folders are the
 * standard ones followed by the Flatpak and Snap export folders. findEntry searches them in that
 * order. startApplication and defaultMailApplication both go through it, so only entries present
 * in one of those folders count.
 */
#include "platform/programs/Shell.h"

#include "platform/programs/DesktopEntry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace {

// The key under which mimeapps.list names mailto handlers, and the type entries list in MimeType
// to say they handle mailto links.
const QString mailtoType = QStringLiteral("x-scheme-handler/mailto");

std::optional<QString> findEntry(const QString &desktopEntry)
{
    for (const QString &folder : DesktopShell::applicationFolders()) {
        // desktopEntry is a bare file name such as "mail.desktop"; the first folder that holds it
        // wins.
        const QString path = folder + u'/' + desktopEntry;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

// The mimeapps.list files in the order the desktop reads them, the current desktop's first.
QStringList mimeappsLists()
{
    QStringList names;
    // XDG_CURRENT_DESKTOP may hold several names separated by colons. Example: "ubuntu:GNOME"
    // gives ubuntu-mimeapps.list, gnome-mimeapps.list, then mimeapps.list.
    const QStringList desktops
        = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops)
        names << desktop + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    QStringList lists;
    const QStringList folders
        = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)
        + QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Folder order comes first: every name in one folder is tried before any name in the next.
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
    // A name with a slash must be an executable file and is not searched on PATH.
    if (program.contains(u'/')) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(program);
    // A name such as "mail.exe" that is not found falls back to "mail".
    if (found.isEmpty() && program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        found = QStandardPaths::findExecutable(program.chopped(4));
    return found;
}

QStringList DesktopShell::applicationFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &exported :
        { dataHome + QStringLiteral("/flatpak/exports/share/applications"),
            QStringLiteral("/var/lib/flatpak/exports/share/applications"),
            QStringLiteral("/var/lib/snapd/desktop/applications") }) {
        // Export folders already among the standard ones are not added again, so the search order
        // is kept.
        if (!folders.contains(exported))
            folders << exported;
    }
    return folders;
}

bool DesktopShell::openDocument(const QString &path)
{
    // A missing file gives false without asking the desktop.
    return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::startProgram(const QString &program)
{
    const QString executable = resolveProgram(program);
    // An empty result means the program was not found, and the program starts with no arguments.
    return !executable.isEmpty() && QProcess::startDetached(executable, {});
}

bool DesktopShell::startApplication(const QString &desktopEntry)
{
    const std::optional<QString> path = findEntry(desktopEntry);
    if (!path)
        return false;
    ApplicationEntry entry = readApplicationEntry(*path);
    // A hidden entry is treated as not installed.
    if (entry.command.isEmpty() || entry.hidden)
        return false;
    // takeFirst leaves only the arguments in entry.command, ready for startDetached.
    const QString executable = resolveProgram(entry.command.takeFirst());
    return !executable.isEmpty() && QProcess::startDetached(executable, entry.command);
}

// The first installed handler named by the desktop's defaults, else any installed entry that
// says it handles mailto links.
QString DesktopShell::defaultMailApplication()
{
    for (const QString &list : mimeappsLists()) {
        const QString handlers
            = readDesktopEntryGroup(list, QStringLiteral("Default Applications")).value(mailtoType);
        // The value is a list separated by semicolons, and a handler whose entry is not installed
        // is skipped in favour of the next.
        for (const QString &entry : handlers.split(u';', Qt::SkipEmptyParts)) {
            if (findEntry(entry))
                return entry;
        }
    }
    // The fallback scans each folder's entries sorted by name. It returns the entry's file name,
    // not its path, as the first loop does.
    for (const QString &folder : applicationFolders()) {
        const QStringList entries
            = QDir(folder).entryList({ QStringLiteral("*.desktop") }, QDir::Files, QDir::Name);
        for (const QString &entry : entries) {
            if (readApplicationEntry(folder + u'/' + entry).mimeTypes.contains(mailtoType))
                return entry;
        }
    }
    return {};
}
