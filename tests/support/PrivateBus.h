#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A private bus of a real dbus-daemon, standing in for the session or the system bus, with
// scripted services on it (Python scripts in tests/support). Everything stops with the object.
class PrivateBus
{
public:
    // Services in `serviceFolder` are started on demand; with none, nothing is.
    explicit PrivateBus(const QString &serviceFolder = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Why the bus or the last service did not start; empty when all is well.
    QString error() const { return m_error; }
    // Empty when the daemon did not start.
    QString address() const { return m_address; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;
    // A new connection to the bus under a name of its own.
    QDBusConnection connect(const QString &name) const;
    // The environment of a process that takes this bus as its session and system bus.
    QProcessEnvironment environment() const;

    // Starts tests/support/<script> with /usr/bin/python3 on this bus and waits for its "ready"
    // line; null (and error() set) when it did not come up.
    QProcess *startService(const QString &script, const QStringList &arguments = {});

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_services;
    QString m_address;
    QString m_error;
    mutable QStringList m_connections;
};
