#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

// Ends a helper's event loop on SIGTERM, SIGINT or SIGHUP, so that the helper stops the servers
// it runs instead of leaving them behind. Only the write is done in the handler itself.
inline bool quitOnSignal(QCoreApplication &app)
{
    static int signalPipe[2];
    if (::pipe(signalPipe) != 0)
        return false;
    auto *stopRequest = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(stopRequest, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        std::signal(signal, [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
        });
    return true;
}
