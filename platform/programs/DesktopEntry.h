#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The desktop's key files (desktop entries, mimeapps.list) read as the Desktop Entry format
// says, for the launcher and the icon lookup alike. Qt's INI reading is no substitute: there a
// backslash, a comma, a semicolon or double quotes mean other things.

// What the program reads of an application's desktop entry.
struct ApplicationEntry
{
    QStringList command; // Exec: the program, then its arguments
    QString icon; // a theme name or an absolute path
    bool hidden = false; // "deleted": to be treated as not installed
    QStringList mimeTypes;
};

// Empty (no command) when the file cannot be read or has no "Desktop Entry" group.
ApplicationEntry readApplicationEntry(const QString &path);

// The keys of one group as they are written; localised keys ("Name[fr]") keep their suffix.
QHash<QString, QString> readDesktopEntryGroup(const QString &path, const QString &group);

// A string value with its escapes ("\s", "\n", "\t", "\r", "\\") turned into what they stand for.
QString desktopEntryString(const QString &value);

// The program and arguments of an Exec value, quoting and escapes read, field codes left out.
QStringList execArguments(const QString &exec);
