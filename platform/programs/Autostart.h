#pragma once

#include <QString>

// The entry that starts the program when the user logs in.
class Autostart
{
public:
    virtual ~Autostart() = default;
    virtual bool write(const QString &programPath) = 0;
    // A missing entry is no error.
    virtual bool remove() = 0;
};

// What the session is to start: the installed launcher beside the program (../lib/tarvemo),
// which makes the settings file when it is missing, else the program file itself (a build tree).
QString sessionStartProgram(const QString &programFile);

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/Tarvemo.desktop.
class XdgAutostart final : public Autostart
{
public:
    explicit XdgAutostart(QString entryPath = defaultEntryPath());

    static QString defaultEntryPath();
    static QString execLine(const QString &programPath);

    bool write(const QString &programPath) override;
    bool remove() override;

private:
    QString m_entryPath;
};
