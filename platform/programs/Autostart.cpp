/*
 * Writes and removes the XDG autostart entry that starts the program at login. The program path is
 * quoted so that the Exec key reads it back as one argument. sessionStartProgram picks the file
 * that entry should name.
 */
#include "platform/programs/Autostart.h"

#include "platform/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString sessionStartProgram(const QString &programFile)
{
    // Example: a program at /usr/bin/x gives /usr/bin/../lib/tarvemo/tarvemo-launch, which
    // cleanPath turns into /usr/lib/tarvemo/tarvemo-launch.
    const QFileInfo launcher(
        QFileInfo(programFile).absolutePath() + QStringLiteral("/../lib/tarvemo/tarvemo-launch"));
    if (launcher.isFile() && launcher.isExecutable())
        return QDir::cleanPath(launcher.absoluteFilePath());
    return programFile;
}

XdgAutostart::XdgAutostart(QString entryPath)
    : m_entryPath(std::move(entryPath))
{ }

QString XdgAutostart::defaultEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/Tarvemo.desktop");
}

// Quoting of the Desktop Entry format: the program path is one argument whatever it holds.
QString XdgAutostart::execLine(const QString &programPath)
{
    // Any one of these characters makes the whole path go inside double quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument = programPath;
    const bool needsQuotes = std::any_of(
        argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    if (needsQuotes) {
        QString quoted;
        for (const QChar c : argument) {
            // Inside double quotes, only these four characters need a backslash.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        argument = u'"' + quoted + u'"';
    }
    // Percent is doubled so it is not read as a field code. Example: /opt/my app/50% becomes
    // "/opt/my app/50%%".
    argument.replace(u'%', QStringLiteral("%%"));
    // The string-value escapes apply on top of the quoting.
    argument.replace(u'\\', QStringLiteral("\\\\"));
    argument.replace(u'\n', QStringLiteral("\\n"));
    argument.replace(u'\t', QStringLiteral("\\t"));
    argument.replace(u'\r', QStringLiteral("\\r"));
    return argument;
}

bool XdgAutostart::write(const QString &programPath)
{
    // The autostart folder is created when missing; if that fails, nothing is written.
    if (!QDir().mkpath(QFileInfo(m_entryPath).absolutePath()))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tarvemo\nExec=")
        + execLine(programPath) + QStringLiteral("\nTerminal=false\n");
    PrivateFileWriter file(m_entryPath);
    // The && chain stops at the first step that fails and returns false.
    return file.open() && file.write(entry.toUtf8()) && file.commit();
}

bool XdgAutostart::remove()
{
    // A missing entry counts as success, so removing twice is harmless.
    return !QFileInfo::exists(m_entryPath) || QFile::remove(m_entryPath);
}
