/*
 * Resolves a program name or path to an executable and starts it detached with no arguments.
 * Existing local files open with the desktop's default handler.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

QString DesktopShell::resolveProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    // A name containing a slash is taken as a path; it must be an executable file and is never
    // searched for on PATH.
    if (program.contains(u'/')) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty() && program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        found = QStandardPaths::findExecutable(program.chopped(4));
    return found;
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
