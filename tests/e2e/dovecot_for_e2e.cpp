// A real POP3 server for the end-to-end tests: adds one user with the given messages, prints
// the port it listens on (and with TARVEMO_E2E_IMAP=1 its IMAP port on a second line), and serves
// until it gets SIGTERM, SIGINT or SIGHUP.
//   dovecot_for_e2e <login> <password> [message file ...]
#include "QuitOnSignal.h"
#include "support/Dovecot.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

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

    // TARVEMO_E2E_TLS=1: the server also offers STLS, with a self-signed certificate.
    Dovecot::Options options;
    options.tls = qEnvironmentVariableIntValue("TARVEMO_E2E_TLS") == 1;
    // TARVEMO_E2E_IMAP=1: the server also speaks IMAP.
    options.imap = qEnvironmentVariableIntValue("TARVEMO_E2E_IMAP") == 1;
    Dovecot server(options);
    if (!server.addUser(arguments.at(0), arguments.at(1), messages) || !server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%u\n", server.port());
    if (options.imap)
        std::printf("%u\n", server.imapPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
