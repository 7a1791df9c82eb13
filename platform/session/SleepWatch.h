#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells the program that the machine woke up from a suspend or a hibernation.
class SleepWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void resumed();
};

// Follows logind's PrepareForSleep signal on the system bus. On a machine without a system bus
// or without logind it stays silent: the program then never hears of a suspend.
class LogindSleepWatch final : public SleepWatch
{
    Q_OBJECT
public:
    using SleepWatch::SleepWatch;

    // Subscribes to the signal on that bus; false (with a debug line saying why) when there is
    // nothing to follow.
    bool start(QDBusConnection bus = QDBusConnection::systemBus());

private Q_SLOTS:
    void prepareForSleep(bool goingToSleep);
};
