#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// Certificates for TLS test peers, made with openssl in a temporary folder: each is
// self-signed or signed by a given authority, and its validity dates and names are chosen by
// the test.
class PeerCertificates
{
public:
    struct Peer
    {
        QSslConfiguration server; // certificate and key, for the fake server
        QSslCertificate certificate; // for the client's CA list, or a pin
        QString certificateFile; // the same in PEM files, for a real server
        QString keyFile;
    };

    // A certificate authority in PEM files.
    struct Authority
    {
        QString certificateFile;
        QString keyFile;
    };

    // The authorities that tests/support/with_test_authority.sh made: "trusted", which the
    // system trusts for the command it runs, and "outside", which it does not. Empty files when
    // the test runs without it.
    static Authority testAuthority(const QString &name);
    // Whether the system's trust store holds the "trusted" test authority, as it does under
    // with_test_authority.sh only.
    static bool systemTrustsTestAuthority();

    // Makes a key and a certificate for subjectAltName names (e.g. "IP:127.0.0.1") valid
    // between two ASN.1 times (e.g. "20200101000000Z"), self-signed unless an authority signs
    // it; an empty peer and error() on failure.
    Peer make(const QString &names, const QString &validFrom, const QString &validUntil,
        const std::optional<Authority> &signer = std::nullopt);
    QString error() const { return m_error; }

private:
    bool run(const QStringList &arguments);
    Peer failed(const QString &error);

    QTemporaryDir m_folder;
    int m_made = 0;
    QString m_error;
};
