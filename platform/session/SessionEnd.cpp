/*
 * Turns SIGTERM, SIGHUP and SIGINT into ending, and the session manager's commit-data request into
 * endRequested. The signal handler only writes one byte to a socket pair. A notifier on the read
 * end wakes the event loop, which drains the pair and emits ending.
 */
#include "platform/session/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to this pipe; the event loop does the rest.
int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

DesktopSessionEnd::DesktopSessionEnd(QObject *parent)
    : SessionEnd(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) == 0) {
        m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &DesktopSessionEnd::readSignal);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT })
            ::sigaction(signalNumber, &action, nullptr);
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &SessionEnd::endRequested);
    }
}

DesktopSessionEnd::~DesktopSessionEnd()
{
    // Default handling is restored before the pair is closed, so no handler runs against closed
    // descriptors.
    for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT })
        ::signal(signalNumber, SIG_DFL);
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void DesktopSessionEnd::readSignal()
{
    char buffer[16];
    // The read end is non-blocking, so this stops once it is empty; bytes from several signals
    // yield a single ending.
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) { }
    Q_EMIT ending();
}
