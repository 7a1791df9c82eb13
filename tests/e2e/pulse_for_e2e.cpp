// A real PulseAudio server for the end-to-end tests, and a reader of what it played.
//   pulse_for_e2e serve <recording>: starts the server in $XDG_RUNTIME_DIR with its null sink
//       recorded into the file, prints the server's process id once both run, and serves until
//       it gets SIGTERM, SIGINT or SIGHUP.
//   pulse_for_e2e heard <recording>: prints the first and last loud moments of the recording in
//       milliseconds, or "silent".
#include "QuitOnSignal.h"
#include "support/PulseServer.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int serve(QCoreApplication &app, const QString &recordingFile)
{
    if (!quitOnSignal(app))
        return 1;
    PulseServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    SinkRecording recording(recordingFile);
    if (!recording.start()) {
        std::fprintf(stderr, "the null sink's monitor cannot be recorded\n");
        return 1;
    }
    std::printf("%lld\n", server.pid());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int heard(const QString &recordingFile)
{
    if (const std::optional<HeardSpan> span = SinkRecording::heardIn(recordingFile))
        std::printf("%lld %lld\n", span->first, span->last);
    else
        std::printf("silent\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("serve"))
        return serve(app, arguments.at(1));
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("heard"))
        return heard(arguments.at(1));
    std::fprintf(stderr, "usage: pulse_for_e2e serve|heard <recording>\n");
    return 2;
}
