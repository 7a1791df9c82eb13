#pragma once

#include <QString>

// Opening documents and starting programs, never through a command interpreter.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual bool openDocument(const QString &path) = 0;
    // A bare name is looked up on PATH, then without a trailing ".exe".
    virtual bool startProgram(const QString &program) = 0;
};

class DesktopShell final : public Shell
{
public:
    static QString resolveProgram(const QString &program);

    bool openDocument(const QString &path) override;
    bool startProgram(const QString &program) override;
};
