#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

// Certificates for TLS test peers, made with openssl in a temporary folder: each is
// self-signed, and its validity dates and names are chosen by the test.
class PeerCertificates
{
public:
    struct Peer
    {
        QSslConfiguration server; // certificate and key, for the fake server
        QSslCertificate certificate; // for the client's CA list
    };

    // Makes a key and a certificate for subjectAltName names (e.g. "IP:127.0.0.1") valid
    // between two ASN.1 times (e.g. "20200101000000Z"); an empty peer and error() on failure.
    Peer make(const QString &names, const QString &validFrom, const QString &validUntil);
    QString error() const { return m_error; }

private:
    bool run(const QStringList &arguments);
    Peer failed(const QString &error);

    QTemporaryDir m_folder;
    int m_made = 0;
    QString m_error;
};
