#include "platform/programs/ProgramIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString canonicalProgram(const QString &program)
{
    if (program.contains(u'/'))
        return QFileInfo(program).canonicalFilePath();
    return QFileInfo(QStandardPaths::findExecutable(program)).canonicalFilePath();
}

QString execProgram(const QString &exec)
{
    const QStringList words = QProcess::splitCommand(exec);
    return words.isEmpty() ? QString() : words.first();
}

ProgramPictures picturesFrom(const QIcon &icon)
{
    return { icon.pixmap(32, 32), icon.pixmap(16, 16), icon };
}

} // namespace

QString DesktopProgramIcons::desktopEntryIcon(const QString &programPath)
{
    const QString wanted = QFileInfo(programPath).canonicalFilePath();
    if (wanted.isEmpty())
        return {};
    const QStringList folders
        = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : folders) {
        const QFileInfoList entries
            = QDir(folder).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files);
        for (const QFileInfo &entry : entries) {
            QSettings desktop(entry.absoluteFilePath(), QSettings::IniFormat);
            desktop.beginGroup(QStringLiteral("Desktop Entry"));
            const QString exec = desktop.value(QStringLiteral("Exec")).toString();
            if (!exec.isEmpty() && canonicalProgram(execProgram(exec)) == wanted)
                return desktop.value(QStringLiteral("Icon")).toString();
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
    if (icon.isNull() || icon.pixmap(16, 16).isNull())
        return std::nullopt;
    return picturesFrom(icon);
}
