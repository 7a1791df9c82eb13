/*
 * Runs a command's words with QProcess under a single-shot timer, collecting standard output and a
 * capped amount of error output. Whichever comes first among exit, start failure, timeout and
 * excess output becomes the one Result. A Run is the child of the caller's context, so deleting
 * the context destroys it and kills its process. Otherwise the Run delivers the result from a
 * zero-delay timer and then deletes itself.
 */
#include "platform/programs/ProgramOutput.h"

#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// One run: the process and its time bound, owned by the caller's context so that both go
// when it does; whatever ends the run first reports, once.
class Run : public QObject
{
public:
    Run(QObject *context, std::chrono::milliseconds limit, ProgramOutput::Done done)
        : QObject(context)
        , m_done(std::move(done))
    {
        // A program that reads its input gets end of file at once instead of waiting out the time
        // bound.
        m_process.setStandardInputFile(QProcess::nullDevice());
        connect(&m_process, &QProcess::readyReadStandardOutput, this, &Run::readOutput);
        connect(&m_process, &QProcess::readyReadStandardError, this, &Run::readErrors);
        connect(&m_process, &QProcess::finished, this, &Run::ended);
        connect(&m_process, &QProcess::errorOccurred, this, &Run::failedToStart);
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this,
            [this] { stop(ProgramOutput::Result::Status::TimedOut); });
        // The bound counts from construction, just before start is called.
        m_bound.start(limit);
    }

    ~Run() override
    {
        // A run dropped with its context leaves no process behind.
        m_process.disconnect(this);
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    }

    void start(const QStringList &words)
    {
        if (words.isEmpty())
            return report(ProgramOutput::Result::Status::NotStarted);
        m_process.start(words.front(), words.mid(1));
    }

private:
    void readOutput()
    {
        m_result.output += m_process.readAllStandardOutput();
        // The chunk is added before the check, so the output may pass LongestOutput by one read;
        // report then clears it.
        if (m_result.output.size() > ProgramOutput::LongestOutput)
            stop(ProgramOutput::Result::Status::TooLong);
    }

    void readErrors()
    {
        const QByteArray errors = m_process.readAllStandardError();
        // Each read takes only the room left. Example: with 65000 bytes held and 1000 arriving,
        // 536 are kept; the rest is dropped without stopping the run.
        m_result.errorOutput += errors.first(
            std::min(errors.size(), ProgramOutput::LongestOutput - m_result.errorOutput.size()));
    }

    void ended(int exitCode, QProcess::ExitStatus exitStatus)
    {
        // Data still buffered when finished arrives is read before the status is set.
        readOutput();
        readErrors();
        m_result.exitCode = exitCode;
        const bool printed = exitStatus == QProcess::NormalExit && exitCode == 0;
        report(printed ? ProgramOutput::Result::Status::Printed
                       : ProgramOutput::Result::Status::Failed);
    }

    void failedToStart(QProcess::ProcessError error)
    {
        // A crash is followed by finished, which reports Failed. FailedToStart has no finished to
        // follow, so it reports here.
        if (error == QProcess::FailedToStart)
            report(ProgramOutput::Result::Status::NotStarted);
    }

    void stop(ProgramOutput::Result::Status status)
    {
        // The process is disconnected before the kill, so the signals the kill causes do not reach
        // this run.
        m_process.disconnect(this);
        m_process.kill();
        report(status);
    }

    // From the event loop: the caller may start the next run, or drop its context, at once.
    void report(ProgramOutput::Result::Status status)
    {
        // Whatever path comes first wins; a later one, such as finished after a timeout, returns
        // here.
        if (m_reported)
            return;
        m_reported = true;
        m_bound.stop();
        m_result.status = status;
        // Only a Printed result keeps its output, so a cut-off or partial output never reaches the
        // caller.
        if (status != ProgramOutput::Result::Status::Printed)
            m_result.output.clear();
        QTimer::singleShot(0, this, [this] {
            // Moving everything into locals first lets done drop the context, and this run with
            // it, without any member being read afterwards.
            const ProgramOutput::Done done = std::move(m_done);
            const ProgramOutput::Result result = std::move(m_result);
            deleteLater();
            done(result);
        });
    }

    QProcess m_process;
    QTimer m_bound;
    ProgramOutput::Done m_done;
    ProgramOutput::Result m_result;
    bool m_reported = false;
};

} // namespace

void ProcessOutput::run(
    const QString &commandLine, std::chrono::milliseconds limit, QObject *context, Done done)
{
    // With a null context, the run lives until it reports and then deletes itself.
    auto *run = new Run(context, limit, std::move(done));
    run->start(QProcess::splitCommand(commandLine));
}
