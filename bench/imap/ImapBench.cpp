// Measures one IMAP check of imap::Client against the same commands, with the same work on the
// replies, sent by a minimal blocking-socket client, in one process against one local Dovecot:
//   imap_bench [checks]
// Under callgrind, the instructions of one kind of check alone, warm, without the set-up:
//   valgrind --tool=callgrind --collect-atstart=no imap_bench --instructions client|blocking N

#include "bench/BlockingConnection.h"
#include "bench/CheckComparison.h"
#include "imap/Client.h"
#include "mail/HeaderHolder.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// What a command's untagged replies carried: the last "* SEARCH" line, and the lines of a
// literal (the fetched header), each ended by CRLF.
struct Replies
{
    std::string search;
    std::string literal;
};

// Sends a command under the next tag and reads up to its tagged OK.
Replies exchange(BlockingConnection &connection, int &tagNumber, const std::string &command)
{
    const std::string tag = 't' + std::to_string(++tagNumber) + ' ';
    connection.command(tag + command);
    Replies replies;
    for (;;) {
        std::string reply = connection.line();
        if (reply.rfind("* SEARCH", 0) == 0) {
            replies.search = std::move(reply);
        } else if (reply.rfind("* ", 0) == 0 && reply.back() == '}') {
            for (std::string line = connection.line(); line != ")"; line = connection.line())
                replies.literal.append(line).append("\r\n");
        } else if (reply.rfind(tag + "OK", 0) == 0) {
            return replies;
        } else if (reply.rfind(tag, 0) == 0) {
            throw std::runtime_error("refused: " + reply);
        }
    }
}

// The commands of one check as imap::Client sends them to a server that lists its
// capabilities in its greeting and takes SASL-IR, over a plain blocking socket with no
// time-outs or limits: the login, EXAMINE, UID SEARCH UNSEEN, the oldest unseen header, LOGOUT;
// with the same work on the replies as the client's: the header decoded for the notice.
// Returns the count of unseen messages.
int blockingCheck(BlockingConnection &connection, mail::HeaderHolder &holder)
{
    connection.open();
    if (connection.line().rfind("* OK", 0) != 0)
        throw std::runtime_error("no greeting");
    int tag = 0;
    const QByteArray plain
        = QByteArray(1, '\0') + BenchLogin.toUtf8() + '\0' + BenchPassword.toUtf8();
    exchange(connection, tag, "AUTHENTICATE PLAIN " + plain.toBase64().toStdString());
    exchange(connection, tag, "EXAMINE INBOX");
    const std::string search = exchange(connection, tag, "UID SEARCH UNSEEN").search;
    int count = 0;
    long oldest = -1;
    for (std::size_t at = search.find(' ', 8); at != std::string::npos;
         at = search.find(' ', at + 1)) {
        const long uid = std::stol(search.substr(at + 1));
        oldest = count++ == 0 ? uid : std::min(oldest, uid);
    }
    if (count > 0) {
        const std::string header = exchange(connection, tag,
            "UID FETCH " + std::to_string(oldest) + " (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])")
                                       .literal;
        holder.setHeader(QByteArray(header.data(), static_cast<qsizetype>(header.size())));
    }
    exchange(connection, tag, "LOGOUT");
    connection.close();
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool instructions = argc == 4 && std::string(argv[1]) == "--instructions";
    const int checks = instructions ? std::atoi(argv[3]) : argc > 1 ? std::atoi(argv[1]) : 200;

    Dovecot::Options options;
    options.benchmark = true;
    options.imap = true;
    Dovecot server(options);
    // Two of the five messages read, so that the search has a choice to make.
    if (!startBenchServer(server, { 0, 2 }))
        return 1;
    const mail::Account account { server.imapAddress(), BenchLogin, BenchPassword };
    imap::Client client;
    mail::HeaderHolder holder;
    BlockingConnection blocking(server.imapPort());
    mail::HeaderHolder blockingHolder;
    const std::function<void()> runBlocking = [&] {
        if (blockingCheck(blocking, blockingHolder) != 3)
            throw std::runtime_error("the blocking check did not count 3 unseen messages");
    };
    CheckRun<imap::Client> clientRun(client, holder, account);

    try {
        if (instructions) {
            collectInstructions(argv[2], checks, clientRun, runBlocking);
        } else {
            compareWithBlocking(clientRun, runBlocking, checks, "imap::Client", 1.15);
            expectSameHeader(holder, blockingHolder);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "benchmark stopped: %s\n%s\n", error.what(), qPrintable(server.log()));
        return 1;
    }
    return 0;
}
