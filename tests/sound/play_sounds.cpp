// Plays each file given through the program's sound path, one after the other, alternating
// the mail sound's way (cutting off the others) and the popup chime's (alongside), and prints
// every line of the sound log as "<level> <text>":
//   play_sounds file...
// Each sound is waited for until a line names its file, so none replaces another still
// waiting; it ends with status 1 when one is never handled. Links neither sound library, so
// that a test can take either away from it.
#include "platform/sound/Sound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace {

std::mutex logMutex;
QStringList logLines;

void keepSoundLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "tarvemo.sound") != 0)
        return;
    const char *level = type == QtDebugMsg ? "debug" : type == QtWarningMsg ? "warning" : "other";
    const QString line = QString::fromLatin1(level) + u' ' + message;
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    const std::lock_guard lock(logMutex);
    logLines << line;
}

bool logNames(const QString &path)
{
    const QString quoted = u'"' + path + u'"';
    const std::lock_guard lock(logMutex);
    for (const QString &line : std::as_const(logLines))
        if (line.contains(quoted))
            return true;
    return false;
}

bool waitForLogNaming(const QString &path)
{
    const QDeadlineTimer deadline(10000);
    while (!logNames(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarvemo.sound.debug=true"));
    qInstallMessageHandler(&keepSoundLine);
    CanberraSound sound;
    const QStringList paths = application.arguments().mid(1);
    for (qsizetype index = 0; index < paths.size(); ++index) {
        if (index % 2 == 0)
            sound.play(paths[index]);
        else
            sound.playAlongside(paths[index]);
        if (!waitForLogNaming(paths[index])) {
            std::fprintf(stderr, "no line of the sound log names %s\n", qPrintable(paths[index]));
            return 1;
        }
    }
    return 0;
}
