/*
 * Runs a private PulseAudio server with a null sink, and records what plays into that sink.
 * start() checks the tools and XDG_RUNTIME_DIR, launches pulseaudio, polls "pactl info" until it
 * answers, then keeps a stream of silence playing so the sink stays awake. SinkRecording records
 * the sink's monitor as raw 16-bit mono samples at `rate`, and heardIn() finds the first and last
 * sample louder than `threshold`, in milliseconds. freeze() and resume() stop and continue the
 * server with signals.
 */
#include "support/PulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace {

constexpr int startLimitMs = 20000;

QString runtimeFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

// Polls every 50 ms, blocking the calling thread with no event loop; the condition is tested
// before the deadline, so it gets one last look after the limit.
bool waitFor(const std::function<bool()> &condition, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Reports the first missing tool through `missing`.
bool haveTools(QString &missing)
{
    const QStringList tools { QStringLiteral("pulseaudio"), QStringLiteral("pactl"),
        QStringLiteral("pacat"), QStringLiteral("parecord") };
    for (const QString &tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            missing = tool;
            return false;
        }
    return true;
}

void stopProcess(QProcess &process)
{
    // A process that never started or has already ended is left alone.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Five seconds for SIGTERM, then SIGKILL and five more seconds.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

PulseServer::~PulseServer()
{
    // A server stopped by freeze() is continued first, so the terminate in stopProcess() can end
    // it.
    resume();
    stopProcess(m_silence);
    stopProcess(m_server);
}

bool PulseServer::start()
{
    QString missing;
    if (!haveTools(missing))
        return fail(
            missing + QStringLiteral(" is not installed (package pulseaudio or pulseaudio-utils)"));
    if (runtimeFolder().isEmpty())
        return fail(QStringLiteral("XDG_RUNTIME_DIR is not set"));
    // The server and its clients meet in $XDG_RUNTIME_DIR/pulse; a session bus is not needed,
    // and running as root is allowed for a server of the calling user.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.insert(
        QStringLiteral("PULSE_RUNTIME_PATH"), runtimeFolder() + QStringLiteral("/pulse"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // -n skips the default script, so only the null sink and the unix-socket protocol load; the
    // server never exits on idle or on request and refuses later module loads.
    m_server.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
            QStringLiteral("--disallow-module-loading"), QStringLiteral("--log-level=error"),
            QStringLiteral("--load=module-null-sink sink_name=nullsink"),
            QStringLiteral("--load=module-native-protocol-unix") });
    if (!m_server.waitForStarted())
        return fail(QStringLiteral("pulseaudio did not start"));
    // Polling also stops when the server exits, and that counts as failure too; each answers()
    // call may take up to five seconds.
    if (!waitFor(
            [this] { return m_server.state() != QProcess::Running || answers(); }, startLimitMs)
        || m_server.state() != QProcess::Running)
        return fail(QStringLiteral("pulseaudio does not answer"));
    // Without a stream the null sink is suspended and the first moments of a sound are lost.
    m_silence.setStandardOutputFile(QProcess::nullDevice());
    m_silence.start(QStringLiteral("pacat"),
        { QStringLiteral("--playback"), QStringLiteral("--raw"),
            QStringLiteral("--device=nullsink"), QStringLiteral("/dev/zero") });
    // Only the start of pacat is checked; a later exit of it is not noticed.
    if (!m_silence.waitForStarted())
        return fail(QStringLiteral("pacat did not start"));
    return true;
}

bool PulseServer::answers() const
{
    QProcess info;
    info.start(QStringLiteral("pactl"), { QStringLiteral("info") });
    return info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit
        && info.exitCode() == 0;
}

void PulseServer::freeze() const
{
    ::kill(static_cast<pid_t>(m_server.processId()), SIGSTOP);
}

void PulseServer::resume() const
{
    // processId() is 0 when no process runs, so the signal is sent only to a real process.
    if (m_server.processId() > 0)
        ::kill(static_cast<pid_t>(m_server.processId()), SIGCONT);
}

bool PulseServer::fail(const QString &error)
{
    m_error = error;
    return false;
}

SinkRecording::SinkRecording(QString file)
    : m_file(std::move(file))
{ }

SinkRecording::~SinkRecording()
{
    stopProcess(m_recorder);
}

bool SinkRecording::start()
{
    // The old file goes first, so its size and samples come from this recording only.
    QFile::remove(m_file);
    m_recorder.setStandardOutputFile(QProcess::nullDevice());
    m_recorder.start(QStringLiteral("parecord"),
        { QStringLiteral("--latency-msec=20"), QStringLiteral("--device=nullsink.monitor"),
            QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(rate), m_file });
    // The recording counts as started once the file has at least one byte, within 20 seconds.
    return m_recorder.waitForStarted()
        && waitFor([this] { return QFileInfo(m_file).size() > 0; }, startLimitMs);
}

std::optional<HeardSpan> SinkRecording::heard() const
{
    return heardIn(m_file);
}

qint64 SinkRecording::recordedMs() const
{
    // Two bytes per mono sample: at a rate of 8000, 16000 bytes are 8000 samples and 1000 ms.
    return QFileInfo(m_file).size() / 2 * 1000 / rate;
}

std::optional<HeardSpan> SinkRecording::waitForSound(
    std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const
{
    std::optional<HeardSpan> span;
    // Ends once a sound was heard and the recording has gone on `quiet` past its last loud sample:
    // a last sample at 1200 ms with 1700 ms recorded meets a 500 ms quiet.
    const bool ended = waitFor(
        [&] {
            span = heard();
            return span && recordedMs() - span->last >= quiet.count();
        },
        static_cast<int>(limit.count()));
    // A timeout gives nullopt even when some sound was heard.
    return ended ? span : std::nullopt;
}

std::optional<HeardSpan> SinkRecording::heardIn(const QString &file)
{
    QFile recording(file);
    if (!recording.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = recording.readAll();
    // The bytes are read as native qint16 values; an odd trailing byte is left out of the count.
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(samples[i]) > threshold) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return std::nullopt;
    // Sample indexes become milliseconds: at 8000 samples a second, index 4000 is 500 ms.
    return HeardSpan { first * 1000 / rate, last * 1000 / rate };
}
