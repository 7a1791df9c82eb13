/*
 * Runs a Dovecot master in the foreground from files written into a fresh temporary folder:
 * configuration, plain password file, optional OAuth2 settings and key, certificate, and one
 * maildir per user. start() checks the installation and prepares the certificate. It then makes up
 * to five attempts, each picking ports, writing the files, launching and waiting for the POP3
 * greeting on the plain port. addUser() rewrites the password file each time it runs, before or
 * after start(). markSeen(), flags() and deliver() work on the maildir files directly, while
 * addFlag() goes through doveadm. kill() ends the whole process group but keeps the ports for the
 * next start().
 */
#include "support/Dovecot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString DovecotProgram = QStringLiteral("/usr/sbin/dovecot");
constexpr int StartLimitMs = 15000;

// Binds port 0 to learn a port the system has free, then releases it when probe goes out of scope;
// the port is known to be free only at that moment.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // False when the file cannot be opened or the write comes up short.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// Mail processes run as nobody, never as root, so they must own the mailbox.
bool giveToNobody(const QString &root)
{
    const passwd *user = getpwnam("nobody");
    const group *userGroup = getgrnam("nogroup");
    if (!user || !userGroup)
        return false;
    // Each chown runs before '&& ok', so one failure does not stop the rest, and the result is
    // false if any entry, the root included, failed. If nobody or nogroup cannot be looked up, the
    // result is false at once.
    bool ok = chown(QFile::encodeName(root).constData(), user->pw_uid, userGroup->gr_gid) == 0;
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = chown(QFile::encodeName(it.next()).constData(), user->pw_uid, userGroup->gr_gid) == 0
            && ok;
    return ok;
}

} // namespace

Dovecot::Dovecot()
    : Dovecot(Options {})
{ }

// QTemporaryDir replaces the XXXXXX with random characters and, by default, removes the folder
// with everything Dovecot wrote when this object goes.
Dovecot::Dovecot(Options options)
    : m_options(options)
    , m_folder(QDir::tempPath() + QStringLiteral("/tarvemo-dovecot-XXXXXX"))
{
    // Dovecot's unprivileged processes must reach the folder.
    QFile::setPermissions(m_folder.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
}

Dovecot::~Dovecot()
{
    // Sends SIGTERM and waits up to ten seconds, then kills the master and waits two more. There
    // is nothing to do if it never ran or has already ended.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool Dovecot::fail(const QString &error)
{
    // Stores the message for error() and returns false, so a caller can write 'return fail(...)'.
    m_error = error;
    return false;
}

QString Dovecot::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString Dovecot::tlsAddress() const
{
    // The TLS addresses name localhost, which the made certificate's subject and alternative names
    // cover; the plain addresses use 127.0.0.1.
    return QStringLiteral("pop3s://localhost:%1").arg(m_tlsPort);
}

QString Dovecot::imapAddress() const
{
    return QStringLiteral("imap://127.0.0.1:%1").arg(m_imapPort);
}

QString Dovecot::imapsAddress() const
{
    return QStringLiteral("imaps://localhost:%1").arg(m_imapTlsPort);
}

QString Dovecot::logPath() const
{
    return m_folder.filePath(QStringLiteral("dovecot.log"));
}

QString Dovecot::log() const
{
    QFile file(logPath());
    // Empty when the log cannot be opened, as before the first start.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool Dovecot::start()
{
    if (!m_folder.isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (!QFile::exists(DovecotProgram))
        return fail(DovecotProgram + QStringLiteral(" is missing (install dovecot-pop3d)"));
    if (m_options.imap && !QFile::exists(QStringLiteral("/usr/lib/dovecot/imap")))
        return fail(QStringLiteral("Dovecot's IMAP server is missing (install dovecot-imapd)"));
    QDir(m_folder.path()).mkpath(QStringLiteral("state"));
    const bool givenCertificate = !m_options.certificateFile.isEmpty();
    // With tls, a given certificate is copied and otherwise one is made; either sets error() when
    // it fails.
    if (m_options.tls && !(givenCertificate ? copyCertificate() : makeCertificate()))
        return false;
    // A free port may be taken by another process before Dovecot binds it: then try others.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A socket left in base_dir by an earlier run stalls the start.
        QDir(m_folder.filePath(QStringLiteral("base"))).removeRecursively();
        QDir(m_folder.path()).mkpath(QStringLiteral("base"));
        // Removed on each attempt, so the 'Address already in use' check below sees only this
        // attempt's messages.
        QFile::remove(m_folder.filePath(QStringLiteral("dovecot.log")));
        // A server brought back after kill() keeps its ports, as a restarted one would.
        if (m_port == 0 || attempt > 0) {
            // New ports are picked on a first start and on every retry; after kill() the first
            // attempt keeps the earlier ones. Ports of listeners that are off stay 0, and a fixed
            // imapTlsPort is kept on every attempt.
            m_port = freePort();
            m_tlsPort = m_options.tls ? freePort() : 0;
            m_imapPort = m_options.imap ? freePort() : 0;
            const quint16 imapTlsPort = m_options.imapTlsPort ? m_options.imapTlsPort : freePort();
            m_imapTlsPort = m_options.imap && m_options.tls ? imapTlsPort : 0;
        }
        if (!writeConfiguration() || !writePasswords() || !writeTokenValidation())
            return fail(QStringLiteral("cannot write the configuration"));
        if (launch())
            return true;
        // Any other failure ends start() with launch()'s error. A port clash kills the group and
        // tries again, and after five clashes the last error remains.
        if (!log().contains(QLatin1String("Address already in use")))
            return false;
        kill();
    }
    return false;
}

bool Dovecot::launch()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its own process group, so that kill() reaches the children that hold the connections; and
    // it ends with the test even when the test is killed, instead of holding its ports and files.
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    // -F keeps the master in the foreground, so the process QProcess watches is the master itself,
    // and -c points it at this folder's configuration.
    m_process.start(DovecotProgram,
        { QStringLiteral("-F"), QStringLiteral("-c"),
            m_folder.filePath(QStringLiteral("dovecot.conf")) });
    if (!m_process.waitForStarted())
        return fail(QStringLiteral("dovecot did not start: ") + m_process.errorString());
    return waitForGreeting();
}

// The master and its children die at once, as on a crash of the machine: an idling child
// would otherwise hold its connection until it next looks for its master.
void Dovecot::kill()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(-static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(2000);
}

bool Dovecot::makeCertificate()
{
    const QString certificate = m_folder.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // Output is merged so that a failure message holds whatever openssl printed.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
            QStringLiteral("-keyout"), m_folder.filePath(QStringLiteral("key.pem")),
            QStringLiteral("-out"), certificate });
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return fail(QStringLiteral("openssl could not make a certificate: ")
            + QString::fromUtf8(openssl.readAll()));
    // Read back so that certificate() can give it to the client as a CA.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    if (certificates.isEmpty())
        return fail(QStringLiteral("unreadable certificate"));
    m_certificate = certificates.front();
    return true;
}

bool Dovecot::copyCertificate()
{
    const QString certificate = m_folder.filePath(QStringLiteral("cert.pem"));
    // QFile::copy does not overwrite, so copies left by an earlier start() are removed first.
    QFile::remove(certificate);
    QFile::remove(m_folder.filePath(QStringLiteral("key.pem")));
    if (!QFile::copy(m_options.certificateFile, certificate)
        || !QFile::copy(m_options.keyFile, m_folder.filePath(QStringLiteral("key.pem"))))
        return fail(QStringLiteral("cannot copy the certificate ") + m_options.certificateFile);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    if (certificates.isEmpty())
        return fail(QStringLiteral("unreadable certificate"));
    m_certificate = certificates.front();
    return true;
}

bool Dovecot::writeConfiguration()
{
    const QString root = m_folder.path();
    const QString keepRunning = m_options.benchmark
        ? QStringLiteral("  service_count = 0\n  process_min_avail = 2\n")
        : QString();
    const QString tls = m_options.tls
        ? QStringLiteral("ssl = yes\nssl_cert = <%1/cert.pem\nssl_key = <%1/key.pem\n").arg(root)
        : QStringLiteral("ssl = no\n");
    // Dovecot's own list but for IDLE, for a server that has to be polled.
    const QString capabilities = m_options.idle
        ? QString()
        : QStringLiteral(
            "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE LITERAL+\n");
    // The pid and the current millisecond make the instance name differ between runs.
    const QString instance = QStringLiteral("tarvemo-%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QDateTime::currentMSecsSinceEpoch());
    // Each multi-argument arg() fills the lowest placeholders left: %1 root, %2 instance, %3 TLS
    // lines, %4 and %5 POP3 ports, %6 the keep-running lines in all four service blocks, %7
    // protocols, %8 and %9 IMAP ports, %10 capabilities, %11 token mechanisms after plain, and %12
    // the token passdb placed before the password one. A port of 0 leaves its listener off.
    const QString configuration
        = QStringLiteral(R"(instance_name = %2
base_dir = %1/base
state_dir = %1/state
log_path = %1/dovecot.log
protocols = %7
listen = 127.0.0.1
%3%10disable_plaintext_auth = no
auth_mechanisms = plain %11
auth_failure_delay = 0
mail_location = maildir:~/Maildir
%12passdb {
  driver = passwd-file
  args = %1/passwd
}
userdb {
  driver = passwd-file
  args = %1/passwd
  default_fields = uid=nobody gid=nogroup home=%1/home/%u
}
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service pop3-login {
  inet_listener pop3 {
    port = %4
  }
  inet_listener pop3s {
    port = %5
    ssl = yes
  }
%6}
service pop3 {
%6}
service imap-login {
  inet_listener imap {
    port = %8
  }
  inet_listener imaps {
    port = %9
    ssl = yes
  }
%6}
service imap {
%6}
)")
              .arg(root, instance, tls)
              .arg(m_port)
              .arg(m_tlsPort)
              .arg(keepRunning,
                  m_options.imap ? QStringLiteral("pop3 imap") : QStringLiteral("pop3"))
              .arg(m_imapPort)
              .arg(m_imapTlsPort)
              .arg(capabilities, m_options.tokenMechanisms.join(u' '), tokenPassdb());
    return writeFile(m_folder.filePath(QStringLiteral("dovecot.conf")), configuration.toUtf8());
}

bool Dovecot::writePasswords()
{
    QByteArray lines;
    // Writes one passwd-file line per user, leaving the six fields after the password empty for
    // userdb's default_fields, as in 'user1:{PLAIN}secret::::::'.
    for (const auto &[login, password] : std::as_const(m_users))
        lines += login.toUtf8() + ":{PLAIN}" + password.toUtf8() + "::::::\n";
    return writeFile(m_folder.filePath(QStringLiteral("passwd")), lines);
}

// Tokens are checked before the passwords, by their own mechanisms only: a refused token is not
// tried as a password.
QString Dovecot::tokenPassdb() const
{
    if (m_options.tokenMechanisms.isEmpty())
        return {};
    return QStringLiteral("passdb {\n  driver = oauth2\n  mechanisms = %1\n  args = %2\n"
                          "  result_failure = return-fail\n}\n")
        .arg(
            m_options.tokenMechanisms.join(u' '), m_folder.filePath(QStringLiteral("oauth2.conf")));
}

// Local validation needs no authorization server: the key that signs the tokens lies in a
// file, base64-encoded, under the name Dovecot looks up for unnamed HS256 keys.
bool Dovecot::writeTokenValidation()
{
    if (m_options.tokenMechanisms.isEmpty())
        return true;
    const QString keys = m_folder.filePath(QStringLiteral("keys"));
    // Tokens are accepted only from TokenIssuer, the issuer AuthorizationServer puts in its
    // tokens, and the login is read from their sub claim.
    const QString settings = QStringLiteral("introspection_mode = local\n"
                                            "local_validation_key_dict = fs:posix:prefix=%1/\n"
                                            "username_attribute = sub\n"
                                            "issuers = %2\n")
                                 .arg(keys, TokenIssuer);
    return QDir().mkpath(keys + QStringLiteral("/default/HS256"))
        && writeFile(keys + QStringLiteral("/default/HS256/default"), m_options.tokenKey.toBase64())
        && writeFile(m_folder.filePath(QStringLiteral("oauth2.conf")), settings.toUtf8());
}

bool Dovecot::addUser(
    const QString &login, const QString &password, const QList<QByteArray> &messages)
{
    // Removing the home first makes a second call for the same login start from an empty mailbox.
    const QString home = m_folder.filePath(QStringLiteral("home/") + login);
    QDir(home).removeRecursively();
    for (const char *sub : { "cur", "new", "tmp" })
        QDir().mkpath(home + QStringLiteral("/Maildir/") + QLatin1String(sub));
    QDir().mkpath(m_folder.filePath(QStringLiteral("home")));
    // Names in delivery order, so that the server numbers the messages as given.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Seconds count up to now - 1, so three messages at now = 1000 are named
        // 997.M0P0.tarvemo:2, then 998.M1P1… and 999.M2P2…. The empty flag list after ':2,' leaves
        // them unseen.
        const QString name
            = QStringLiteral("%1.M%2P%3.tarvemo:2,").arg(now - messages.size() + i).arg(i).arg(i);
        if (!writeFile(home + QStringLiteral("/Maildir/cur/") + name, messages.at(i)))
            return fail(QStringLiteral("cannot write a message"));
    }
    // The ownership change comes after the files are written, so the messages go to nobody too.
    if (!giveToNobody(home))
        return fail(QStringLiteral("cannot give the mailbox to nobody"));
    // An existing entry for the login is replaced, so the password file holds each login once.
    m_users.removeIf([&](const auto &user) { return user.first == login; });
    m_users.append({ login, password });
    return writePasswords() || fail(QStringLiteral("cannot write the passwords"));
}

bool Dovecot::waitForGreeting()
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + StartLimitMs;
    // Polls for up to 15 seconds. Each try allows 500 ms to connect and 2 s for a first line
    // starting '+OK', the POP3 greeting, and a failed try is followed by a 50 ms pause.
    while (QDateTime::currentMSecsSinceEpoch() < deadline) {
        if (m_process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("dovecot stopped at start: ") + log());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000)
            && probe.readLine().startsWith("+OK"))
            return true;
        QThread::msleep(50);
    }
    return fail(QStringLiteral("dovecot did not greet: ") + log());
}

QString Dovecot::maildir(const QString &login) const
{
    return m_folder.filePath(QStringLiteral("home/") + login + QStringLiteral("/Maildir"));
}

// Dovecot moves messages from new/ to cur/ and appends to their names, but keeps what comes
// before the colon, which sorts in delivery order.
QStringList Dovecot::messageFiles(const QString &login) const
{
    QStringList files;
    for (const char *sub : { "cur", "new" }) {
        const QString folder = maildir(login) + u'/' + QLatin1String(sub);
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            files.append(folder + u'/' + name);
    }
    // Sorted by file name alone, so messages in new/ and cur/ interleave by their names.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return files;
}

bool Dovecot::markSeen(const QString &login, int index)
{
    const QStringList files = messageFiles(login);
    if (index < 0 || index >= files.size())
        return false;
    const QString file = files.at(index);
    // Appending S to a name ending in ':2,' marks the message seen, so '999.M2P2.tarvemo:2,'
    // becomes '999.M2P2.tarvemo:2,S'.
    return QFile::rename(file, file + u'S');
}

bool Dovecot::addFlag(const QString &login, const QString &flag)
{
    QProcess doveadm;
    doveadm.setProcessChannelMode(QProcess::MergedChannels);
    // doveadm reads the same configuration, so it works on this instance's mailboxes.
    doveadm.start(QStringLiteral("/usr/bin/doveadm"),
        { QStringLiteral("-c"), m_folder.filePath(QStringLiteral("dovecot.conf")),
            QStringLiteral("flags"), QStringLiteral("add"), QStringLiteral("-u"), login, flag,
            QStringLiteral("mailbox"), QStringLiteral("INBOX"), QStringLiteral("ALL") });
    // A time-out, a crash or a nonzero exit all count as failure, with doveadm's output in
    // error().
    if (!doveadm.waitForFinished(StartLimitMs) || doveadm.exitStatus() != QProcess::NormalExit
        || doveadm.exitCode() != 0)
        return fail(QStringLiteral("doveadm flags add failed (install dovecot-core): ")
            + doveadm.errorString() + u' ' + QString::fromUtf8(doveadm.readAll()));
    return true;
}

QStringList Dovecot::flags(const QString &login) const
{
    QStringList result;
    for (const QString &file : messageFiles(login)) {
        const QString name = QFileInfo(file).fileName();
        const qsizetype info = name.indexOf(QLatin1String(":2,"));
        // The flags are the text after ':2,', as 'RS' for a name ending ':2,RS'. A name without
        // it, such as a freshly delivered one in new/, gives an empty string.
        result.append(info < 0 ? QString() : name.sliced(info + 3));
    }
    return result;
}

// Written into tmp/ and moved into new/, so the server never sees half a message.
bool Dovecot::deliver(const QString &login, const QByteArray &message)
{
    // The counter and pid keep names apart within one second. The leading seconds sort after
    // addUser's names, which stop at now - 1.
    const QString name = QStringLiteral("%1.D%2P%3.tarvemo")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++m_delivered)
                             .arg(QCoreApplication::applicationPid());
    const QString temporary = maildir(login) + QStringLiteral("/tmp/") + name;
    // The whole tmp folder goes to nobody before the rename; a failure here returns false without
    // setting error().
    if (!writeFile(temporary, message) || !giveToNobody(maildir(login) + QStringLiteral("/tmp")))
        return false;
    return QFile::rename(temporary, maildir(login) + QStringLiteral("/new/") + name);
}
