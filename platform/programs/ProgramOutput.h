#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Runs a program for what it prints (an account's access-token command): never through a
// command interpreter, never blocking, and within a time bound. What it prints may be a secret:
// it is never logged.
class ProgramOutput
{
public:
    struct Result
    {
        enum class Status {
            Printed, // the program ended with status 0; output holds what it printed
            NotStarted, // no such program, or it cannot be run
            Failed, // it ended with another status, or crashed
            TimedOut, // it did not end within the bound and was killed
            TooLong, // it printed more than any answer it may give: cut off and killed
        };
        Status status = Status::NotStarted;
        QByteArray output; // its standard output
        QByteArray errorOutput; // the start of its error output, for the reason of a failure
        int exitCode = 0;
    };
    using Done = std::function<void(const Result &result)>;

    // More than any access token, and enough for a program's message.
    static constexpr qsizetype LongestOutput = 64 * 1024;

    virtual ~ProgramOutput() = default;
    // Runs the command line, its words split at spaces with double quotes grouping them (as
    // QProcess::splitCommand does; no shell runs it), and calls done from the event loop when it
    // ends, unless context is gone by then, which stops it.
    virtual void run(
        const QString &commandLine, std::chrono::milliseconds limit, QObject *context, Done done)
        = 0;
};

class ProcessOutput final : public ProgramOutput
{
public:
    void run(const QString &commandLine, std::chrono::milliseconds limit, QObject *context,
        Done done) override;
};
