#pragma once

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The scripted notification server (tests/support/notification_server.py) on a private bus.
class ScriptedNotificationServer
{
public:
    // The script's path, and its arguments for a record file and the given capabilities.
    static QString script();
    static QStringList arguments(
        const QString &record, const QString &capabilities, bool silent = false);

    ScriptedNotificationServer(
        const PrivateBus &bus, const QString &capabilities, bool silent = false);
    ~ScriptedNotificationServer();

    // True once the server owns its name.
    bool ready() const { return m_ready; }
    void stop();
    // The Notify calls received so far, one object each.
    QList<QJsonObject> calls() const;
    // The ids of the CloseNotification calls received so far.
    QList<uint> closed() const;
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
