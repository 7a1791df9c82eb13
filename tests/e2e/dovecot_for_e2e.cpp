// A real POP3 server for the end-to-end tests: adds one user with the given messages, prints
// the port it listens on (on a second line its pop3s port, when it speaks TLS; with
// TARVEMO_E2E_IMAP=1 its IMAP port on the last line), and serves
// until it gets SIGTERM, SIGINT or SIGHUP.
//   dovecot_for_e2e <login> <password> [message file ...]
#include "QuitOnSignal.h"
#include "support/Dovecot.h"
#include "support/PeerCertificates.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <optional>

namespace {

bool readMessages(const QStringList &paths, QList<QByteArray> &messages)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return false;
        }
        messages << file.readAll();
    }
    return true;
}

// TARVEMO_E2E_TLS: empty for a server without TLS; "1" for STLS and pop3s with a self-signed
// certificate; "trusted", "expired" or "outside" for a certificate for localhost that the
// test authority of with_test_authority.sh signed (expired long ago for "expired"), or the
// authority outside the system's store ("outside").
std::optional<Dovecot::Options> optionsFromEnvironment(PeerCertificates &certificates)
{
    const QString tls = qEnvironmentVariable("TARVEMO_E2E_TLS");
    if (tls.isEmpty() || tls == u"1"_qs)
        return Dovecot::Options { !tls.isEmpty() };
    const QString ever = u"20200101000000Z"_qs;
    const QString until = tls == u"expired"_qs ? u"20200102000000Z"_qs : u"20991231000000Z"_qs;
    const QString authority = tls == u"outside"_qs ? u"outside"_qs : u"trusted"_qs;
    const PeerCertificates::Peer peer = certificates.make(
        u"DNS:localhost"_qs, ever, until, PeerCertificates::testAuthority(authority));
    if (peer.certificate.isNull())
        return std::nullopt;
    return Dovecot::Options { true, false, peer.certificateFile, peer.keyFile };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: dovecot_for_e2e <login> <password> [message file ...]\n");
        return 2;
    }
    QList<QByteArray> messages;
    if (!readMessages(arguments.mid(2), messages))
        return 2;

    if (!quitOnSignal(app))
        return 1;

    PeerCertificates certificates;

    std::optional<Dovecot::Options> options = optionsFromEnvironment(certificates);
    if (!options) {
        std::fprintf(stderr, "no certificate: %s\n", qPrintable(certificates.error()));
        return 1;
    }
    // TARVEMO_E2E_IMAP=1: the server also speaks IMAP.
    options->imap = qEnvironmentVariableIntValue("TARVEMO_E2E_IMAP") == 1;
    Dovecot server(*options);
    if (!server.addUser(arguments.at(0), arguments.at(1), messages) || !server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%u\n", server.port());
    if (options->tls)
        std::printf("%u\n", server.tlsPort());
    if (options->imap)
        std::printf("%u\n", server.imapPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
