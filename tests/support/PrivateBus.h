#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A private bus of a real dbus-daemon, standing in for the system bus, with scripted services
// on it (Python scripts in tests/support). Everything stops with the object.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Why the bus or the last service did not start; empty when all is well.
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

    // Starts tests/support/<script> with /usr/bin/python3 on this bus and waits for its "ready"
    // line; null (and error() set) when it did not come up.
    QProcess *startService(const QString &script, const QStringList &arguments = {});

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_services;
    QString m_address;
    QString m_error;
};
