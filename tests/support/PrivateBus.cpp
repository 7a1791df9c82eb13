#include "support/PrivateBus.h"

#include <QStandardPaths>
#include <QTest>

namespace {

const QString connectionName = QStringLiteral("tarvemo-test-private-bus");
constexpr int startLimitMs = 20000;

} // namespace

PrivateBus::PrivateBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    m_daemon.start(program,
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--print-address=1"),
            QStringLiteral("--address=unix:path=") + m_folder.filePath(QStringLiteral("bus")) });
    if (!QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, startLimitMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ")
            + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    for (const auto &service : m_services) {
        service->terminate();
        service->waitForFinished();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    m_daemon.terminate();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection::connectToBus(m_address, connectionName);
}

QProcess *PrivateBus::startService(const QString &script, const QStringList &arguments)
{
    auto service = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    service->setProcessEnvironment(environment);
    service->start(QStringLiteral("/usr/bin/python3"),
        QStringList { qEnvironmentVariable("TARVEMO_SOURCE_DIR") + QStringLiteral("/tests/support/")
            + script }
            + arguments);
    QProcess &started = *service;
    m_services.push_back(std::move(service));
    if (QTest::qWaitFor([&started] { return started.canReadLine(); }, startLimitMs)
        && started.readLine().trimmed() == "ready")
        return &started;
    m_error = script + QStringLiteral(" did not start: ")
        + QString::fromLocal8Bit(started.readAllStandardError());
    return nullptr;
}
