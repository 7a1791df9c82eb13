#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

// A real Dovecot POP3 server on 127.0.0.1 for tests and benchmarks, run from its own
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
    };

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

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    // Server fields that reach the plain and the pop3s listener.
    QString address() const;
    QString tlsAddress() const;
    // The certificate of the pop3s listener, for the client's CA list.
    QSslCertificate certificate() const { return m_certificate; }
    // Dovecot's own log, for diagnosing a failed start.
    QString log() const;

private:
    bool fail(const QString &error);
    bool makeCertificate();
    bool copyCertificate();
    bool writeConfiguration();
    bool writePasswords();
    bool waitForGreeting();

    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QSslCertificate m_certificate;
    QList<std::pair<QString, QString>> m_users;
    QString m_error;
};
