#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real Dovecot POP3 and IMAP server on 127.0.0.1 for tests and benchmarks, run from its own
// configuration in a temporary folder and stopped with this object. Mailboxes belong to
// nobody:nogroup, passwords are plain, and failed logins are answered without delay.
class Dovecot
{
public:
    struct Options
    {
        bool tls = false; // also listen for pop3s with a self-signed certificate for localhost
        bool benchmark = false; // keep login and pop3 processes running between connections
        // With tls, the certificate and key (PEM files) to present instead of a self-signed one.
        QString certificateFile {};
        QString keyFile {};
        bool imap = false; // also listen for IMAP (and imaps with tls)
        bool idle = true; // IMAP lists IDLE among its capabilities
        // SASL mechanisms ("xoauth2", "oauthbearer") that take OAuth2 access tokens, checked
        // offline: JSON Web Tokens signed (HS256) with tokenKey, from TokenIssuer, for the
        // user named by their "sub" claim (see support/AccessTokens.h).
        QStringList tokenMechanisms {};
        QByteArray tokenKey {};
        // With imap and tls, the imaps listener's port (a provider's own, 993, in a network of
        // the test's own) instead of a free one.
        quint16 imapTlsPort = 0;
    };

    static inline const QString TokenIssuer = QStringLiteral("https://issuer.tarvemo.test");

    explicit Dovecot(Options options);
    Dovecot();
    ~Dovecot();
    Dovecot(const Dovecot &) = delete;
    Dovecot &operator=(const Dovecot &) = delete;

    // Starts the server and waits for its greeting; false with error() when it cannot.
    bool start();
    QString error() const { return m_error; }

    // Adds a user, or resets an existing one, with a fresh mailbox holding these messages,
    // message 1 first. Works before and after start().
    bool addUser(
        const QString &login, const QString &password, const QList<QByteArray> &messages = {});

    // Marks message index (0 for message 1) of a user's mailbox as seen, as a mail program
    // that read it would.
    bool markSeen(const QString &login, int index);
    // Adds a flag to every message of a user's INBOX through the server's own tool (doveadm),
    // as another mail program would (\Seen: it read them); false with error() when it cannot.
    bool addFlag(const QString &login, const QString &flag);
    // The flags of each message of a user's mailbox, in delivery order ("S" for seen).
    QStringList flags(const QString &login) const;
    // Delivers a message into a user's mailbox as a delivery agent would, while the server runs.
    bool deliver(const QString &login, const QByteArray &message);
    // Stops the server at once, as a crash would; start() brings it back on the same ports.
    void kill();

    quint16 port() const { return m_port; }
    quint16 imapPort() const { return m_imapPort; }
    quint16 imapTlsPort() const { return m_imapTlsPort; }
    // Server fields that reach the IMAP listeners ("imap://127.0.0.1:port",
    // "imaps://localhost:port").
    QString imapAddress() const;
    QString imapsAddress() const;
    quint16 tlsPort() const { return m_tlsPort; }
    // Server fields that reach the plain and the pop3s listener.
    QString address() const;
    QString tlsAddress() const;
    // The certificate of the pop3s listener, for the client's CA list.
    QSslCertificate certificate() const { return m_certificate; }
    // Dovecot's own log, for diagnosing a failed start and counting logins, and its file.
    QString log() const;
    QString logPath() const;

private:
    bool fail(const QString &error);
    bool makeCertificate();
    bool copyCertificate();
    bool writeConfiguration();
    bool writePasswords();
    bool writeTokenValidation();
    QString tokenPassdb() const;
    bool waitForGreeting();
    QString maildir(const QString &login) const;
    QStringList messageFiles(const QString &login) const;
    bool launch();

    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    quint16 m_imapPort = 0;
    quint16 m_imapTlsPort = 0;
    int m_delivered = 0;
    QSslCertificate m_certificate;
    QList<std::pair<QString, QString>> m_users;
    QString m_error;
};
