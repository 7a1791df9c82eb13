/*
 * Runs a private dbus-daemon from a configuration generated in a temporary folder, with Python
 * services started on it. The constructor writes the configuration, starts the daemon and reads
 * the bus address from its first output line; any failing step sets m_error and leaves the address
 * empty. connection() and connect() open named Qt connections, which the destructor disconnects
 * after stopping the services and before terminating the daemon.
 */
#include "support/PrivateBus.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

// connection() always uses this one name, so every call gives the same shared connection.
const QString connectionName = QStringLiteral("tarvemo-test-private-bus");
constexpr int startLimitMs = 20000;

// A bus that lets everyone talk to everyone; only the given folder's services start on demand.
QByteArray busConfig(const QString &serviceFolder)
{
    // A session-type bus on a socket under /tmp with EXTERNAL authentication, whose default policy
    // allows any destination, any owned name and eavesdropping.
    QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                        "busconfig.dtd\">\n<busconfig><type>session</type>"
                        "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                        "<policy context=\"default\"><allow send_destination=\"*\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>";
    // Without a folder there is no servicedir, so no service is started on demand.
    if (!serviceFolder.isEmpty())
        config += "<servicedir>" + serviceFolder.toUtf8() + "</servicedir>";
    return config + "</busconfig>\n";
}

} // namespace

PrivateBus::PrivateBus(const QString &serviceFolder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    config.write(busConfig(serviceFolder));
    config.close();
    m_daemon.start(program,
        { QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address=1"),
            QStringLiteral("--config-file=") + config.fileName() });
    // --print-address=1 makes the daemon write its address to standard output; a whole line means
    // it is listening. The wait gives up after 20 seconds.
    if (!QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, startLimitMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ")
            + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return;
    }
    // trimmed() drops the line end from the address.
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    // The services stop before the daemon they are connected to.
    for (const auto &service : m_services) {
        service->terminate();
        service->waitForFinished();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection::connectToBus(m_address, connectionName);
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    // Remembered so the destructor disconnects it; the list is mutable because connect() is const.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

QProcessEnvironment PrivateBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // Both the session and the system bus of the process point at this one daemon.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    return environment;
}

QProcess *PrivateBus::startService(const QString &script, const QStringList &arguments)
{
    auto service = std::make_unique<QProcess>();
    service->setProcessEnvironment(environment());
    // The script is looked for under TARVEMO_SOURCE_DIR, and the process runs with this bus's
    // environment.
    service->start(QStringLiteral("/usr/bin/python3"),
        QStringList { qEnvironmentVariable("TARVEMO_SOURCE_DIR") + QStringLiteral("/tests/support/")
            + script }
            + arguments);
    QProcess &started = *service;
    // The process is kept even when it fails to start properly, so the destructor still terminates
    // it.
    m_services.push_back(std::move(service));
    // The first line must be exactly "ready" once trimmed; any other first line, or none within 20
    // seconds, is a failure.
    if (QTest::qWaitFor([&started] { return started.canReadLine(); }, startLimitMs)
        && started.readLine().trimmed() == "ready")
        return &started;
    m_error = script + QStringLiteral(" did not start: ")
        + QString::fromLocal8Bit(started.readAllStandardError());
    return nullptr;
}
