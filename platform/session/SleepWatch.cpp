/*
 * Subscribes to logind's PrepareForSleep on the given bus, but only after checking that the bus is
 * connected and logind is registered. The slot logs both directions and emits resumed only on
 * wake-up, when its argument is false.
 */
#include "platform/session/SleepWatch.h"

#include "platform/session/SystemLog.h"

#include <QDBusConnectionInterface>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");

} // namespace

bool LogindSleepWatch::start(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCDebug(lcSystem) << "no system bus: suspend and resume are not followed";
        return false;
    }
    if (!bus.interface()->isServiceRegistered(logindService)) {
        qCDebug(lcSystem) << "no logind on the system bus: suspend and resume are not followed";
        return false;
    }
    // True only if the bus accepted the subscription.
    return bus.connect(logindService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
}

void LogindSleepWatch::prepareForSleep(bool goingToSleep)
{
    qCDebug(lcSystem) << (goingToSleep ? "going to sleep" : "woke up");
    if (!goingToSleep)
        Q_EMIT resumed();
}
