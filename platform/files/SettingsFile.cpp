/*
 * Reads and writes named string values in an INI file through QSettings, opening a fresh QSettings
 * for each call. Every call first checks that the file exists and does nothing when it does not,
 * so none of them creates it.
 */
#include "platform/files/SettingsFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

IniSettingsFile::IniSettingsFile(QString path)
    : m_path(std::move(path))
{ }

QString IniSettingsFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Molvane/Tarvemo.conf");
}

bool IniSettingsFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

bool IniSettingsFile::contains(const QString &name) const
{
    return exists() && QSettings(m_path, QSettings::IniFormat).contains(name);
}

SettingsFile::Entry IniSettingsFile::read(const QString &name) const
{
    if (!exists())
        return {};
    const QVariant value = QSettings(m_path, QSettings::IniFormat).value(name);
    if (!value.isValid())
        return {};
    // A value QSettings does not give back as a string, such as an INI entry with commas that it
    // reads as a list, is reported as NotString.
    if (value.metaType().id() != QMetaType::QString)
        return { Status::NotString, {} };
    return { Status::Ok, value.toString() };
}

bool IniSettingsFile::write(const QString &name, const QString &text)
{
    // Checked first because QSettings would create a missing file when it syncs.
    if (!exists())
        return false;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(name, text);
    // QSettings saves through QSaveFile, which keeps the file's 0600 mode and never leaves a torn
    // file.
    settings.sync();
    // status reports whether the sync managed to write the file.
    return settings.status() == QSettings::NoError;
}
