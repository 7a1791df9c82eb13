// A real Dovecot with IMAP and POP3 for the benchmarks that run the real program
// (bench/real_program.sh): adds the users bench1 to bench<users>, password "bench-password",
// each with one unseen message, prints its IMAP port, its POP3 port and the file of its log
// (where each login is a line with "Login: user="), then delivers a message to each login read
// on standard input, a line each, and answers with the time the message landed in the Maildir
// (seconds since the epoch, to the microsecond). Serves until standard input ends or SIGTERM,
// SIGINT or SIGHUP. With --without-idle the server does not list IDLE.
//   dovecot_for_bench <users> [--without-idle]

#include "e2e/QuitOnSignal.h"
#include "support/Dovecot.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

QByteArray message(const QString &login)
{
    return QStringLiteral(
        "From: =?UTF-8?Q?Exp=C3=A9diteur?= <sender@example.org>\r\nTo: %1@example.org\r\n"
        "Subject: Bench\r\nDate: Mon, 3 Jun 2024 09:00:00 +0200\r\n\r\nBody\r\n")
        .arg(login)
        .toUtf8();
}

void deliverAndTell(Dovecot &server, const QString &login)
{
    if (!server.deliver(login, message(login))) {
        std::fprintf(stderr, "cannot deliver to %s\n", qPrintable(login));
        QCoreApplication::exit(1);
        return;
    }
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("%lld.%06ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const int users = arguments.isEmpty() ? 0 : arguments.front().toInt();
    if (users < 1) {
        std::fprintf(stderr, "usage: dovecot_for_bench <users> [--without-idle]\n");
        return 2;
    }
    if (!quitOnSignal(app))
        return 1;
    Dovecot::Options options;
    options.imap = true;
    options.idle = !arguments.contains(QStringLiteral("--without-idle"));
    Dovecot server(options);
    for (int user = 1; user <= users; ++user) {
        const QString login = QStringLiteral("bench%1").arg(user);
        if (!server.addUser(login, QStringLiteral("bench-password"), { message(login) })) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
    }
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%u %u %s\n", server.imapPort(), server.port(), qPrintable(server.logPath()));
    std::fflush(stdout);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            deliverAndTell(server, QString::fromUtf8(pending.first(end)));
    });
    return QCoreApplication::exec();
}
