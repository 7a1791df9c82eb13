// Runs many checks of pop3::Client in one process, against a local Dovecot and against a round of
// hostile fake servers, and prints the open descriptors and resident memory after check 10 and
// after the last one. Meant to run under valgrind or LeakSanitizer, which report the leaks.
// Usage: leak_check [dovecot|hostile] [checks]

#include "bench/ProcessFigures.h"
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/Dovecot.h"
#include "support/ScriptedServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Server = ScriptedServer;
using Steps = QList<ScriptedServer::Step>;

Steps loggedIn()
{
    return { Server::says("+OK"), Server::hears("CAPA"), Server::says("-ERR"),
        Server::hears("USER bench"), Server::says("+OK"), Server::hears("PASS bench-password"),
        Server::says("+OK") };
}

Steps topSends(const QByteArray &bytes)
{
    return loggedIn()
        + Steps { Server::hears("STAT"), Server::says("+OK 1 10"), Server::hears("TOP 1 0"),
              Server::sends(bytes) };
}

// One of each kind of failure: refused, broken, over a cap, silent, closed, not TLS.
std::vector<std::unique_ptr<Server>> hostileServers()
{
    const QList<Steps> scripts {
        { Server::says("HELLO"), Server::hears("QUIT"), Server::says("+OK") },
        { Server::closes() },
        { Server::sends(QByteArray("+OK\0\r\n", 6)) },
        { Server::says(QByteArray(9000, 'x')) },
        { Server::endlessly("x") },
        {}, // silent
        loggedIn() + Steps { Server::hears("STAT"), Server::says("+OK many 0") },
        topSends("+OK\r\nSubject: a\r\n") + Steps { Server::closes() },
        topSends("+OK\r\n") + Steps { Server::endlessly("X-Filler: yyyyyyyyyyyyyyyy\r\n") },
        topSends("+OK\r\nFrom: =?UTF-8?B?RsO8bmY=?= <a@b>\r\nSubject: =?UTF-8?Q?x=0Ay?=\r\n.\r\n")
            + Steps { Server::hears("QUIT"), Server::says("-ERR no") },
    };
    std::vector<std::unique_ptr<Server>> servers;
    for (const Steps &script : scripts)
        servers.push_back(std::make_unique<Server>(script));
    return servers;
}

QList<QByteArray> mailbox()
{
    return { "From: =?UTF-8?Q?B=C3=A9r=C3=A9nice?= <b@example.org>\r\nSubject: One\r\n\r\nBody\r\n",
        "From: two@example.org\r\nSubject: Two\r\n\r\nBody\r\n" };
}

mail::Outcome checkOnce(
    pop3::Client &client, const mail::Account &account, mail::HeaderHolder &holder)
{
    mail::Outcome outcome;
    QEventLoop loop;
    const QMetaObject::Connection done
        = QObject::connect(&client, &pop3::Client::finished, &loop, [&](const mail::Outcome &o) {
              outcome = o;
              loop.quit();
          });
    client.check(account, holder);
    loop.exec();
    QObject::disconnect(done);
    // Sockets closed during the check are deleted later: let that happen before measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return outcome;
}

// The fakes run in a child process, so that what they keep (every session and line heard) is not
// counted as the client's memory. Returns the child and the fakes' server fields.
pid_t startHostileServers(QStringList &addresses)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        int argc = 1;
        char name[] = "fake_servers";
        char *argv[] = { name, nullptr };
        QCoreApplication app(argc, argv);
        const std::vector<std::unique_ptr<Server>> fakes = hostileServers();
        QByteArray fields;
        for (const auto &fake : fakes)
            fields += fake->address().toUtf8() + '\n';
        if (::write(fds[1], fields.constData(), fields.size()) != fields.size())
            ::_exit(2);
        ::close(fds[1]);
        ::_exit(app.exec());
    }
    ::close(fds[1]);
    QFile pipe;
    pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    for (const QByteArray &field : pipe.readAll().split('\n')) {
        if (!field.isEmpty())
            addresses << QString::fromUtf8(field);
    }
    return child;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dovecot");
    const int checks = argc > 2 ? std::atoi(argv[2]) : 1000;
    QStringList addresses;
    pid_t fakes = -1;
    if (mode != u"dovecot") {
        fakes = startHostileServers(addresses);
        if (fakes < 0 || addresses.isEmpty())
            return 2;
        // A pop3s field on a plain fake: a TLS handshake that fails.
        addresses << QStringLiteral("pop3s://%1").arg(addresses.front());
    }
    QCoreApplication app(argc, argv);

    std::unique_ptr<Dovecot> dovecot;
    if (mode == u"dovecot") {
        dovecot = std::make_unique<Dovecot>(Dovecot::Options { false, true });
        if (!dovecot->addUser(QStringLiteral("bench"), QStringLiteral("bench-password"), mailbox())
            || !dovecot->start()) {
            std::fprintf(stderr, "Dovecot: %s\n", qPrintable(dovecot->error()));
            return 2;
        }
        addresses << dovecot->address();
    }

    long rssEarly = 0;
    qsizetype fdEarly = 0;
    int failed = 0;
    {
        pop3::Client client;
        client.setReplyTimeout(50ms);
        client.setConnectTimeout(2s);
        mail::HeaderHolder holder;
        for (int i = 1; i <= checks; ++i) {
            const QString address = addresses.at(i % addresses.size());
            failed += checkOnce(client,
                          { address, QStringLiteral("bench"), QStringLiteral("bench-password") },
                          holder)
                          .failed
                ? 1
                : 0;
            if (i == 10) {
                rssEarly = residentKiB();
                fdEarly = openDescriptors();
            }
        }
    }
    if (fakes > 0) {
        ::kill(fakes, SIGTERM);
        ::waitpid(fakes, nullptr, 0);
    }
    const long rssLate = residentKiB();
    const qsizetype fdLate = openDescriptors();
    std::printf("%s: %d checks, %d failed\n", qPrintable(mode), checks, failed);
    std::printf("after check 10:   VmRSS %ld KiB, %lld descriptors\n", rssEarly,
        static_cast<long long>(fdEarly));
    std::printf("after check %d: VmRSS %ld KiB, %lld descriptors\n", checks, rssLate,
        static_cast<long long>(fdLate));
    return fdLate > fdEarly ? 1 : 0;
}
