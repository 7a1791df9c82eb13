/*
 * Starts the Python notification server script on a PrivateBus, using the bus's environment and a
 * record file in its own temporary folder, then waits for the script's "ready" line. Tests read
 * back what the script recorded: calls() parses the JSON lines of calls.jsonl, and closed() reads
 * ids from the file of the same name with ".closed" added. Both go through recordLines. control()
 * sends test-only methods on a dedicated bus connection so the script emits its own signals.
 * stop() kills the process, and the destructor calls it again.
 */
#include "ScriptedNotificationServer.h"

#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

namespace {

// Limit in milliseconds for the start and for each wait on the first output line.
constexpr int startMs = 10000;

// The lines the server wrote to one of its record files so far.
QList<QByteArray> recordLines(const QString &path)
{
    QList<QByteArray> lines;
    QFile record(path);
    // A file the server has not written yet reads as no lines rather than as an error.
    if (!record.open(QIODevice::ReadOnly))
        return lines;
    while (!record.atEnd())
        lines << record.readLine();
    return lines;
}

} // namespace

QString ScriptedNotificationServer::script()
{
    return qEnvironmentVariable("TARVEMO_SOURCE_DIR")
        + QStringLiteral("/tests/support/notification_server.py");
}

QStringList ScriptedNotificationServer::arguments(
    const QString &record, const QString &capabilities, bool silent)
{
    QStringList arguments { script(), QStringLiteral("--record"), record,
        QStringLiteral("--capabilities"), capabilities };
    if (silent)
        arguments << QStringLiteral("--silent");
    return arguments;
}

ScriptedNotificationServer::ScriptedNotificationServer(
    const PrivateBus &bus, const QString &capabilities, bool silent)
    : m_control(bus.connect(QStringLiteral("server-control-%1").arg(quintptr(this))))
{
    m_process.setProcessEnvironment(bus.environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
        arguments(m_folder.filePath(QStringLiteral("calls.jsonl")), capabilities, silent));
    if (!m_process.waitForStarted(startMs))
        return;
    // If a wait times out, the loop stops, the read line is empty and m_ready stays false.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(startMs)) { }
    m_ready = m_process.readLine().trimmed() == "ready";
}

ScriptedNotificationServer::~ScriptedNotificationServer()
{
    stop();
}

void ScriptedNotificationServer::stop()
{
    // After a first stop(), the destructor's call finds the process already finished.
    m_process.kill();
    m_process.waitForFinished();
}

QList<QJsonObject> ScriptedNotificationServer::calls() const
{
    QList<QJsonObject> calls;
    for (const QByteArray &line : recordLines(m_folder.filePath(QStringLiteral("calls.jsonl"))))
        calls << QJsonDocument::fromJson(line).object();
    return calls;
}

QList<uint> ScriptedNotificationServer::closed() const
{
    QList<uint> ids;
    for (const QByteArray &line :
        recordLines(m_folder.filePath(QStringLiteral("calls.jsonl.closed"))))
        ids << line.trimmed().toUInt();
    return ids;
}

bool ScriptedNotificationServer::emitActionInvoked(uint id, const QString &action)
{
    return control(QStringLiteral("EmitActionInvoked"), { id, action });
}

bool ScriptedNotificationServer::emitNotificationClosed(uint id, uint reason)
{
    return control(QStringLiteral("EmitNotificationClosed"), { id, reason });
}

bool ScriptedNotificationServer::control(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("net.tarvemo.TestServer"), method);
    call.setArguments(arguments);
    // Success means a normal reply came back. Error replies and timeouts give false.
    return m_control.call(call).type() == QDBusMessage::ReplyMessage;
}
