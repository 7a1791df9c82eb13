/*
 * Runs a private dbus-daemon for tests and a scripted Python notification server on it.
 * PrivateSessionBus writes a bus configuration into its own temporary folder, starts the daemon
 * with it and keeps the address the daemon prints. connect() hands that address to in-process
 * connections, and environment() hands it to child processes. ScriptedNotificationServer starts
 * the script with that environment, waits for its "ready" line, reads back the Notify calls the
 * script recorded as JSON lines, and drives the script through a control connection made by the
 * bus. The bus's destructor disconnects every connection made through connect(), the server's
 * control connection among them.
 */
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

namespace {

// A session bus that lets everyone talk to everyone; only the given folder's services start
// on demand.
QByteArray busConfig(const QString &serviceFolder)
{
    // The policy lets any client send to any destination, own any name and eavesdrop. The daemon
    // listens on a fresh Unix socket under /tmp and authenticates clients by the EXTERNAL
    // mechanism.
    QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                        "busconfig.dtd\">\n<busconfig><type>session</type>"
                        "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                        "<policy context=\"default\"><allow send_destination=\"*\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>";
    if (!serviceFolder.isEmpty())
        config += "<servicedir>" + serviceFolder.toUtf8() + "</servicedir>";
    return config + "</busconfig>\n";
}

// Limit in milliseconds for the wait on a process to start, and for each wait on its first output
// line.
constexpr int startMs = 10000;

} // namespace

PrivateSessionBus::PrivateSessionBus(const QString &serviceFolder)
{
    // The configuration lives in the object's temporary folder, so it is removed with the object.
    // If it cannot be written, the constructor returns with m_address still empty.
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(busConfig(serviceFolder));
    config.close();
    // --nofork keeps the daemon a child of this QProcess, so the destructor's kill() stops it.
    // --print-address=1 makes the daemon write its address to standard output as the first line,
    // which is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
            QStringLiteral("--config-file=") + configPath });
    if (!m_daemon.waitForStarted(startMs))
        return;
    // Loops until a whole line is buffered. Each wait may block for up to startMs. If a wait times
    // out, the loop ends, readLine returns nothing and the address stays empty.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(startMs)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Connections are dropped by name before the daemon goes away.
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    // waitForFinished after kill reaps the daemon before the temporary folder is deleted.
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    // m_connections is mutable so that a const bus can still record names. A name passed twice is
    // recorded twice.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    // Keeps the whole current environment and overrides only the session bus address, so a child
    // started with it talks to this daemon. An empty address is inserted as an empty value.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

QString ScriptedNotificationServer::script()
{
    // When TARVEMO_SOURCE_DIR is unset, this yields "/tests/support/notification_server.py",
    // rooted at /.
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
    const PrivateSessionBus &bus, const QString &capabilities, bool silent)
    : m_control(bus.connect(QStringLiteral("server-control-%1").arg(quintptr(this))))
{
    m_process.setProcessEnvironment(bus.environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
        arguments(m_folder.filePath(QStringLiteral("calls.jsonl")), capabilities, silent));
    if (!m_process.waitForStarted(startMs))
        return;
    while (!m_process.canReadLine() && m_process.waitForReadyRead(startMs)) { }
    // Standard error is forwarded, so only the script's standard output is read here. m_ready is
    // true only if the first line, once trimmed, is exactly "ready".
    m_ready = m_process.readLine().trimmed() == "ready";
}

ScriptedNotificationServer::~ScriptedNotificationServer()
{
    stop();
}

void ScriptedNotificationServer::stop()
{
    m_process.kill();
    m_process.waitForFinished();
}

QList<QJsonObject> ScriptedNotificationServer::calls() const
{
    QList<QJsonObject> calls;
    QFile record(m_folder.filePath(QStringLiteral("calls.jsonl")));
    if (!record.open(QIODevice::ReadOnly))
        return calls;
    // Each line is parsed as one JSON document. A line that is not a JSON object becomes an empty
    // object, so the count still matches the number of lines. A missing record file gives an empty
    // list.
    while (!record.atEnd())
        calls << QJsonDocument::fromJson(record.readLine()).object();
    return calls;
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
    // The call blocks until an answer comes back. Only a normal reply counts as success; an error
    // reply or a timeout returns false.
    return m_control.call(call).type() == QDBusMessage::ReplyMessage;
}
