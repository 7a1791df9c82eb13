/*
 * Makes TLS certificates for test peers by running openssl in a temporary folder. make() writes a
 * CA configuration, an empty index and a serial file, has "openssl req" make a key and a request,
 * has "openssl ca" sign it with the chosen dates, then loads the PEM files into a Peer. Each
 * make() numbers its own files through m_made, so peers keep separate files, while the index and
 * serial are rewritten every time. A failing step leaves its reason in m_error and gives an empty
 * Peer.
 */
#include "support/PeerCertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>

namespace {

// "openssl ca" is the one openssl command that sets both validity dates, so an expired
// certificate can be made today. A self-signed certificate is its own authority; one that an
// authority signs is not.
QByteArray caConfiguration(const QString &names, bool selfSigned)
{
    // The "names" section becomes the certificate's extensions, and the "any" policy only needs a
    // common name, which the request supplies.
    return "[ca]\ndefault_ca = own\n"
           "[own]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
           "policy = any\nx509_extensions = names\n"
           "[any]\ncommonName = supplied\n"
           "[names]\nbasicConstraints = critical, CA:"
        + QByteArray(selfSigned ? "TRUE" : "FALSE")
        + "\nsubjectKeyIdentifier = hash\nsubjectAltName = " + names.toUtf8() + "\n";
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A file that cannot be opened and one that is written short both count as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The arguments of "openssl ca" that name who signs a certificate whose key is in key.
QStringList signedBy(const QString &key, const std::optional<PeerCertificates::Authority> &signer)
{
    // Without a signer the certificate is signed with its own key.
    if (!signer)
        return { u"-selfsign"_qs, u"-keyfile"_qs, key };
    // With a signer, openssl signs with the authority's certificate and key; the peer's key
    // reaches it only inside the request.
    return { u"-cert"_qs, signer->certificateFile, u"-keyfile"_qs, signer->keyFile };
}

} // namespace

bool PeerCertificates::run(const QStringList &arguments)
{
    QProcess openssl;
    // The relative file names in the arguments and in the configuration resolve in the temporary
    // folder.
    openssl.setWorkingDirectory(m_folder.path());
    // Merged channels put openssl's error output into readAll() for the message below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A timeout after 60 seconds, a crash and a non-zero exit code all count as failure.
    if (openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0)
        return true;
    m_error = QStringLiteral("openssl %1 failed: %2 %3")
                  .arg(arguments.join(u' '), openssl.errorString(),
                      QString::fromUtf8(openssl.readAll()));
    return false;
}

PeerCertificates::Peer PeerCertificates::failed(const QString &error)
{
    m_error = error;
    return Peer();
}

PeerCertificates::Authority PeerCertificates::testAuthority(const QString &name)
{
    // Without the environment variable both file names are empty.
    const QString folder = qEnvironmentVariable("TARVEMO_TEST_AUTHORITY");
    if (folder.isEmpty())
        return {};
    return { folder + u'/' + name + u".pem"_qs, folder + u'/' + name + u".key"_qs };
}

bool PeerCertificates::systemTrustsTestAuthority()
{
    const QList<QSslCertificate> authority
        = QSslCertificate::fromPath(testAuthority(u"trusted"_qs).certificateFile);
    // Only the first certificate in the file is looked for in the system list; a missing file
    // gives false.
    return !authority.isEmpty()
        && QSslConfiguration::systemCaCertificates().contains(authority.front());
}

PeerCertificates::Peer PeerCertificates::make(const QString &names, const QString &validFrom,
    const QString &validUntil, const std::optional<Authority> &signer)
{
    // Pre-increment makes the first stem "peer1".
    const QString stem = QStringLiteral("peer%1").arg(++m_made);
    const QString key = stem + u".key"_qs;
    const QString request = stem + u".csr"_qs;
    const QString certificate = stem + u".pem"_qs;
    const QString configuration = stem + u".cnf"_qs;
    if (!writeFile(m_folder.filePath(configuration), caConfiguration(names, !signer))
        || !writeFile(m_folder.filePath(u"index.txt"_qs), {})
        || !writeFile(m_folder.filePath(u"serial"_qs), QByteArray::number(m_made + 9) + "\n"))
        return failed(u"cannot write in "_qs + m_folder.path());
    // run() has already set m_error, so a plain empty Peer is returned here.
    if (!run({ u"req"_qs, u"-new"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-subj"_qs,
            u"/CN=Tarvemo test peer"_qs, u"-keyout"_qs, key, u"-out"_qs, request })
        || !run(QStringList { u"ca"_qs, u"-batch"_qs, u"-config"_qs, configuration }
            + signedBy(key, signer)
            + QStringList { u"-in"_qs, request, u"-startdate"_qs, validFrom, u"-enddate"_qs,
                validUntil, u"-out"_qs, certificate }))
        return Peer();
    QFile keyFile(m_folder.filePath(key));
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromPath(m_folder.filePath(certificate));
    if (!keyFile.open(QIODevice::ReadOnly) || certificates.isEmpty())
        return failed(u"unreadable key or certificate"_qs);
    Peer peer;
    peer.certificate = certificates.front();
    peer.certificateFile = m_folder.filePath(certificate);
    peer.keyFile = m_folder.filePath(key);
    // Starting from the default configuration keeps its other settings; only the local certificate
    // and key change.
    peer.server = QSslConfiguration::defaultConfiguration();
    peer.server.setLocalCertificate(peer.certificate);
    // The key is unencrypted because of -nodes, so it loads as an RSA key without a passphrase.
    peer.server.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    return peer;
}
