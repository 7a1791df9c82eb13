#pragma once

#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>

// A real PulseAudio server for tests, in the session's runtime folder ($XDG_RUNTIME_DIR, which
// the caller makes private), so that every client started from this environment finds it. It
// has one null sink, kept running by a silent stream, whose monitor SinkRecording records.
class PulseServer
{
public:
    PulseServer() = default;
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // Starts the server and waits until it answers; false with error() when it cannot.
    bool start();
    QString error() const { return m_error; }
    qint64 pid() const { return m_server.processId(); }

    // Stops and resumes the server process, as a frozen sound server does.
    void freeze() const;
    void resume() const;

private:
    bool fail(const QString &error);
    bool answers() const;

    QProcess m_server;
    QProcess m_silence;
    QString m_error;
};

// When the loud part of a recording lies, in milliseconds from its start.
struct HeardSpan
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 length() const { return last - first; }
};

// A recording of everything the null sink plays, into a raw file of 16-bit mono samples.
class SinkRecording
{
public:
    static constexpr int rate = 48000;
    // A sample louder than this is sound; silence and noise stay far below.
    static constexpr int threshold = 1000;

    explicit SinkRecording(QString file);
    ~SinkRecording();
    SinkRecording(const SinkRecording &) = delete;
    SinkRecording &operator=(const SinkRecording &) = delete;

    // Starts recording and waits until samples arrive; false when they do not.
    bool start();

    // The loud part of the recording so far; none while all is quiet.
    std::optional<HeardSpan> heard() const;
    qint64 recordedMs() const;

    // Waits until a sound has been heard and `quiet` of silence has followed it, then gives
    // its span; none when nothing ends within `limit`.
    std::optional<HeardSpan> waitForSound(
        std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const;

    // The loud part of a raw recording file.
    static std::optional<HeardSpan> heardIn(const QString &file);

private:
    QString m_file;
    QProcess m_recorder;
};
