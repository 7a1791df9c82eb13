#pragma once

// A real dbus-daemon of the test's own, and the scripted notification server
// (tests/support/notification_server.py) on it.

#include <QDBusConnection>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class PrivateSessionBus
{
public:
    // Services in `serviceFolder` are started on demand; with none, nothing is.
    explicit PrivateSessionBus(const QString &serviceFolder = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }
    // A new connection to the bus under a name of its own.
    QDBusConnection connect(const QString &name) const;
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    mutable QStringList m_connections;
};

class ScriptedNotificationServer
{
public:
    // The script's path, and its arguments for a record file and the given capabilities.
    static QString script();
    static QStringList arguments(
        const QString &record, const QString &capabilities, bool silent = false);

    ScriptedNotificationServer(
        const PrivateSessionBus &bus, const QString &capabilities, bool silent = false);
    ~ScriptedNotificationServer();

    // True once the server owns its name.
    bool ready() const { return m_ready; }
    void stop();
    // The Notify calls received so far, one object each.
    QList<QJsonObject> calls() const;
    // Makes the server emit its own signals.
    bool emitActionInvoked(uint id, const QString &action);
    bool emitNotificationClosed(uint id, uint reason);

private:
    bool control(const QString &method, const QVariantList &arguments);

    QTemporaryDir m_folder;
    QProcess m_process;
    QDBusConnection m_control;
    bool m_ready = false;
};
