// Measures one POP3 check of pop3::Client against the same conversation, with the same work on
// the replies, made by a minimal blocking-socket client, in one process against one local
// Dovecot, then the client's resident memory and open descriptors after many checks:
//   pop3_bench [checks] [long run]
// Under callgrind, the instructions of one kind of check alone, warm, without the set-up:
//   valgrind --tool=callgrind --collect-atstart=no pop3_bench --instructions client|blocking N

#include "bench/BlockingConnection.h"
#include "bench/CheckComparison.h"
#include "bench/ProcessFigures.h"
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

void expectOk(const std::string &reply)
{
    if (reply.rfind("+OK", 0) != 0)
        throw std::runtime_error("refused: " + reply);
}

// The lines of a multi-line reply up to ".", dot-unstuffed and joined with CRLF, as the client
// hands them on.
std::string readBody(BlockingConnection &connection)
{
    std::string body;
    for (std::string line = connection.line(); line != "."; line = connection.line())
        body.append(line, line.rfind('.', 0) == 0 ? 1 : 0).append("\r\n");
    return body;
}

bool offersStls(const std::string &capabilities)
{
    return capabilities.rfind("STLS\r\n", 0) == 0
        || capabilities.find("\nSTLS") != std::string::npos;
}

// The conversation of one check over a plain blocking socket, with no time-outs or limits, and
// the same work on what the server says as the client's: the capabilities looked through for
// STLS, the header of message 1 dot-unstuffed and decoded for the notice.
int blockingCheck(BlockingConnection &connection, mail::HeaderHolder &holder)
{
    connection.open();
    expectOk(connection.line());
    connection.command("CAPA");
    if (connection.line().rfind("+OK", 0) == 0 && offersStls(readBody(connection)))
        throw std::runtime_error("the blocking client speaks no TLS, and the server offers STLS");
    connection.command("USER " + BenchLogin.toStdString());
    expectOk(connection.line());
    connection.command("PASS " + BenchPassword.toStdString());
    expectOk(connection.line());
    connection.command("STAT");
    const std::string stat = connection.line();
    expectOk(stat);
    const int count = std::stoi(stat.substr(4));
    if (count > 0) {
        connection.command("TOP 1 0");
        expectOk(connection.line());
        const std::string header = readBody(connection);
        holder.setHeader(QByteArray(header.data(), static_cast<qsizetype>(header.size())));
    }
    connection.command("QUIT");
    expectOk(connection.line());
    connection.close();
    return count;
}

using ClientRun = CheckRun<pop3::Client>;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool instructions = argc == 4 && std::string(argv[1]) == "--instructions";
    const int checks = instructions ? std::atoi(argv[3]) : argc > 1 ? std::atoi(argv[1]) : 200;
    const int longRun = std::max(argc > 2 ? std::atoi(argv[2]) : 1000, 10);

    Dovecot server(Dovecot::Options { false, true });
    if (!startBenchServer(server))
        return 1;
    const mail::Account account { server.address(), BenchLogin, BenchPassword };
    pop3::Client client;
    mail::HeaderHolder holder;
    BlockingConnection blocking(server.port());
    mail::HeaderHolder blockingHolder;
    const std::function<void()> runBlocking = [&] { blockingCheck(blocking, blockingHolder); };

    try {
        ClientRun clientRun(client, holder, account);
        if (instructions) {
            collectInstructions(argv[2], checks, clientRun, runBlocking);
            return 0;
        }
        compareWithBlocking(clientRun, runBlocking, checks, "pop3::Client", 1.10);
        expectSameHeader(holder, blockingHolder);

        // Resources: after the first 10 checks of a fresh client, then after longRun in all.
        pop3::Client fresh;
        ClientRun freshRun(fresh, holder, account);
        freshRun.run(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const long rssEarly = residentKiB();
        const qsizetype fdEarly = openDescriptors();
        freshRun.run(longRun - 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::printf("after 10 checks:            VmRSS %ld KiB, %lld descriptors\n", rssEarly,
            static_cast<long long>(fdEarly));
        std::printf("after %d checks:          VmRSS %ld KiB, %lld descriptors\n", longRun,
            residentKiB(), static_cast<long long>(openDescriptors()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "benchmark stopped: %s\n%s\n", error.what(), qPrintable(server.log()));
        return 1;
    }
    return 0;
}
