/*
 * Finds a program's icon by scanning the application folders for a desktop entry whose Exec
 * program is the same canonical file. It loads that entry's icon from a file path or from the icon
 * theme and renders it at 32 and 16 pixels.
 */
#include "platform/programs/ProgramIcons.h"

#include "platform/programs/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>

namespace {

QString canonicalProgram(const QString &program)
{
    // A command with a slash is a path, and a bare name is looked up on PATH. canonicalFilePath
    // resolves symlinks, so a link matches its target, and a missing file gives an empty string.
    if (program.contains(u'/'))
        return QFileInfo(program).canonicalFilePath();
    return QFileInfo(QStandardPaths::findExecutable(program)).canonicalFilePath();
}

ProgramPictures picturesFrom(const QIcon &icon)
{
    return { icon.pixmap(32, 32), icon.pixmap(16, 16), icon };
}

} // namespace

QString DesktopProgramIcons::desktopEntryIcon(const QString &programPath)
{
    const QString wanted = QFileInfo(programPath).canonicalFilePath();
    // Returning here keeps a missing program from matching entries whose own command resolves to
    // nothing.
    if (wanted.isEmpty())
        return {};
    const QStringList folders
        = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // The first matching entry wins, in the order of standardLocations.
    for (const QString &folder : folders) {
        const QFileInfoList entries
            = QDir(folder).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files);
        for (const QFileInfo &entry : entries) {
            const ApplicationEntry application = readApplicationEntry(entry.absoluteFilePath());
            if (!application.command.isEmpty()
                && canonicalProgram(application.command.first()) == wanted)
                return application.icon;
        }
    }
    return {};
}

std::optional<ProgramPictures> DesktopProgramIcons::picturesOf(const QString &programPath)
{
    const QFileInfo file(programPath);
    if (!file.isFile())
        return std::nullopt;
    const QString iconName = desktopEntryIcon(programPath);
    if (iconName.isEmpty())
        return std::nullopt;
    const QIcon icon
        = QFileInfo(iconName).isAbsolute() ? QIcon(iconName) : QIcon::fromTheme(iconName);
    // An icon with no 16-pixel image is treated as absent, so a theme name without a picture gives
    // no pictures.
    if (icon.isNull() || icon.pixmap(16, 16).isNull())
        return std::nullopt;
    return picturesFrom(icon);
}
