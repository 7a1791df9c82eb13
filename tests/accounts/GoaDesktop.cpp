/*
 * Sets up GNOME online accounts for a test on a private bus. The constructor checks the bus and
 * the needed programs, starts an unlocked keyring, and stores each account's credentials in it
 * with secret-tool. It then writes accounts.conf and only after that starts goa-daemon, which
 * reads both when it starts. Each step returns false after fail() records why, and the constructor
 * stops at the first false, so error() holds the first failure. Every child gets the private bus's
 * environment, and the destructor stops the daemon before the keyring.
 */
#include "GoaDesktop.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString accountsDaemon = QStringLiteral("/usr/libexec/goa-daemon");
constexpr int startLimitMs = 20000;

// The daemon finds an account's credentials under "<provider>:gen<n>:<id>", n being the
// generation of its provider's format, which changes when a provider stores something else.
int credentialsGeneration(const QString &provider)
{
    // For example, provider "google" with id "account_1" gives "google:gen11:account_1"; every
    // other provider uses generation 0, as in "imap_smtp:gen0:account_1".
    return provider == QLatin1String("google") ? 11 : 0;
}

// Returns a message naming the first missing program and its package, or an empty string; the
// daemon is checked at its fixed path, the two tools through PATH.
QString missingTool()
{
    const QList<std::pair<QString, QString>> tools {
        { QStringLiteral("gnome-keyring-daemon"), QStringLiteral("gnome-keyring") },
        { QStringLiteral("secret-tool"), QStringLiteral("libsecret-tools") },
    };
    if (!QFile::exists(accountsDaemon))
        return accountsDaemon + QStringLiteral(" is missing (install gnome-online-accounts)");
    for (const auto &[tool, package] : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is missing (install %2)").arg(tool, package);
    }
    return {};
}

} // namespace

GoaDesktop::GoaDesktop(const QList<Account> &accounts)
{
    m_error = m_bus.error().isEmpty() ? missingTool() : m_bus.error();
    if (!m_error.isEmpty() || !startKeyring())
        return;
    for (const Account &account : accounts) {
        // Accounts with empty credentials get no keyring entry at all.
        if (!account.credentials.isEmpty() && !storeCredentials(account))
            return;
    }
    if (writeAccounts(accounts))
        startAccountsDaemon();
}

GoaDesktop::~GoaDesktop()
{
    // Each process gets SIGTERM and five seconds to end before SIGKILL; the last wait lets a
    // killed process be reaped.
    for (QProcess *process : { &m_daemon, &m_keyring }) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished();
    }
}

bool GoaDesktop::fail(const QString &error)
{
    m_error = error;
    return false;
}

// A login keyring made and unlocked with a password of the test's own, as the session's login
// does; in the foreground, so that it ends with the test.
bool GoaDesktop::startKeyring()
{
    m_keyring.setProcessEnvironment(m_bus.environment());
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
        { QStringLiteral("--foreground"), QStringLiteral("--unlock"),
            QStringLiteral("--components=secrets") });
    // With --unlock the keyring daemon reads this password from standard input; closing the
    // channel ends that input.
    m_keyring.write("login password");
    m_keyring.closeWriteChannel();
    return waitForName(QStringLiteral("org.freedesktop.secrets"), m_keyring);
}

// Written as the daemon writes them, with libsecret under the daemon's schema.
bool GoaDesktop::storeCredentials(const Account &account)
{
    QProcess store;
    store.setProcessEnvironment(m_bus.environment());
    const QString identity = QStringLiteral("%1:gen%2:%3")
                                 .arg(account.provider)
                                 .arg(credentialsGeneration(account.provider))
                                 .arg(account.id);
    store.start(QStringLiteral("secret-tool"),
        { QStringLiteral("store"),
            QStringLiteral("--label=GOA %1 credentials for identity %2")
                .arg(account.provider, account.id),
            QStringLiteral("xdg:schema"), QStringLiteral("org.gnome.OnlineAccounts"),
            QStringLiteral("goa-identity"), identity });
    store.write(account.credentials.toUtf8());
    store.closeWriteChannel();
    // A timeout, a crash or a non-zero exit all count as failure, reported with secret-tool's
    // standard error.
    if (store.waitForFinished(startLimitMs) && store.exitStatus() == QProcess::NormalExit
        && store.exitCode() == 0)
        return true;
    return fail(QStringLiteral("secret-tool could not store the credentials of %1: %2")
                    .arg(account.id, QString::fromLocal8Bit(store.readAllStandardError())));
}

bool GoaDesktop::writeAccounts(const QList<Account> &accounts)
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/goa-1.0");
    QFile file(folder + QStringLiteral("/accounts.conf"));
    // WriteOnly truncates, so the file holds exactly the given accounts.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write ") + file.fileName());
    for (const Account &account : accounts) {
        // For id "account_1", provider "google" and identity "a@b", the group is "[Account
        // account_1]", "Provider=google", "Identity=a@b" and "PresentationIdentity=a@b", followed
        // by the account's own settings lines.
        const QStringList lines = QStringList {
            QStringLiteral("[Account %1]").arg(account.id),
            QStringLiteral("Provider=") + account.provider,
            QStringLiteral("Identity=") + account.identity,
            QStringLiteral("PresentationIdentity=") + account.identity,
        } + account.settings;
        file.write((lines.join(u'\n') + QStringLiteral("\n\n")).toUtf8());
    }
    return true;
}

bool GoaDesktop::startAccountsDaemon()
{
    m_daemon.setProcessEnvironment(m_bus.environment());
    // The daemon's standard error goes straight to the test's output, so its messages show there
    // rather than in error().
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(accountsDaemon, QStringList {});
    return waitForName(QStringLiteral("org.gnome.OnlineAccounts"), m_daemon);
}

bool GoaDesktop::waitForName(const QString &name, QProcess &owner)
{
    const QDBusConnection bus = connection();
    const bool registered = QTest::qWaitFor(
        [&] {
            return owner.state() == QProcess::NotRunning
                || bus.interface()->isServiceRegistered(name).value();
        },
        startLimitMs);
    // The wait also ends when the owner exits, so success needs the name registered and the owner
    // still running.
    if (registered && owner.state() != QProcess::NotRunning)
        return true;
    return fail(QStringLiteral("%1 did not come on the bus: %2")
                    .arg(owner.program(), QString::fromLocal8Bit(owner.readAllStandardError())));
}
