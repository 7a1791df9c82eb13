// Measures one POP3 check of pop3::Client against the same conversation made by a minimal
// blocking-socket client, in one process against one local Dovecot, then the client's resident
// memory and open descriptors after many checks:  pop3_bench [checks] [long run]
// Under callgrind, the instructions of one kind of check alone, warm, without the set-up:
//   valgrind --tool=callgrind --collect-atstart=no pop3_bench --instructions client|blocking N

#include "bench/ProcessFigures.h"
#include "pop3/Client.h"
#include "pop3/HeaderHolder.h"
#include "support/Dovecot.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <valgrind/callgrind.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The CPU time this process has used, to tell its own work from waiting for the server.
std::chrono::nanoseconds cpuTime()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

const QString Login = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-password");

// The conversation of one check over a plain blocking socket, with no time-outs or limits.
class BlockingCheck
{
public:
    explicit BlockingCheck(quint16 port)
        : m_port(port)
    { }

    int run()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
        const int noDelay = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        m_buffer.clear();
        expectOk(line());
        command("CAPA");
        if (line().rfind("+OK", 0) == 0)
            skipBody();
        command("USER " + Login.toStdString());
        expectOk(line());
        command("PASS " + Password.toStdString());
        expectOk(line());
        command("STAT");
        const std::string stat = line();
        expectOk(stat);
        const int count = std::stoi(stat.substr(4));
        if (count > 0) {
            command("TOP 1 0");
            expectOk(line());
            skipBody();
        }
        command("QUIT");
        expectOk(line());
        ::close(m_socket);
        return count;
    }

private:
    static void expectOk(const std::string &reply)
    {
        if (reply.rfind("+OK", 0) != 0)
            throw std::runtime_error("refused: " + reply);
    }

    void command(const std::string &text)
    {
        const std::string bytes = text + "\r\n";
        if (::write(m_socket, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write");
    }

    std::string line()
    {
        std::string::size_type end;
        while ((end = m_buffer.find("\r\n")) == std::string::npos) {
            char chunk[4096];
            const ssize_t got = ::read(m_socket, chunk, sizeof chunk);
            if (got <= 0)
                throw std::runtime_error("read");
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
        std::string result = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        return result;
    }

    void skipBody()
    {
        while (line() != ".") { }
    }

    quint16 m_port;
    int m_socket = -1;
    std::string m_buffer;
};

// Runs checks one after another on the application's event loop, each started from the end of
// the one before, as the program's own check sequence does, and times each one. Between two
// client checks it may run something else (the blocking check), outside the timed span.
class ClientRun : public QObject
{
public:
    ClientRun(pop3::Client &client, pop3::HeaderHolder &holder, pop3::Account account)
        : m_client(client)
        , m_holder(holder)
        , m_account(std::move(account))
    {
        connect(&m_client, &pop3::Client::finished, this, &ClientRun::onFinished);
    }

    // Runs count checks, calling between() after each; returns the time of each check.
    // CPU time of the checks of the last run().
    std::chrono::nanoseconds cpu() const { return m_cpu; }

    std::vector<Clock::duration> run(int count, std::function<void()> between = {})
    {
        m_left = count;
        m_between = std::move(between);
        m_times.clear();
        m_cpu = {};
        m_error.clear();
        QMetaObject::invokeMethod(this, &ClientRun::startNext, Qt::QueuedConnection);
        QCoreApplication::exec();
        if (!m_error.isEmpty())
            throw std::runtime_error("check failed: " + m_error.toStdString());
        return m_times;
    }

private:
    void startNext()
    {
        if (m_left-- == 0 || !m_error.isEmpty()) {
            QCoreApplication::quit();
            return;
        }
        m_start = Clock::now();
        m_cpuStart = cpuTime();
        m_client.check(m_account, m_holder);
    }

    void onFinished(const pop3::Outcome &outcome)
    {
        m_times.push_back(Clock::now() - m_start);
        m_cpu += cpuTime() - m_cpuStart;
        if (outcome.failed || outcome.closingFailed)
            m_error = outcome.error + outcome.closingError;
        if (m_between)
            m_between();
        startNext();
    }

    pop3::Client &m_client;
    pop3::HeaderHolder &m_holder;
    pop3::Account m_account;
    std::function<void()> m_between;
    std::vector<Clock::duration> m_times;
    Clock::time_point m_start;
    std::chrono::nanoseconds m_cpuStart {};
    std::chrono::nanoseconds m_cpu {};
    int m_left = 0;
    QString m_error;
};

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double meanMs(const std::vector<Clock::duration> &times)
{
    return milliseconds(std::accumulate(times.begin(), times.end(), Clock::duration {}))
        / times.size();
}

double medianMs(std::vector<Clock::duration> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return milliseconds(times[times.size() / 2]);
}

QList<QByteArray> mailbox()
{
    QList<QByteArray> messages;
    for (int i = 1; i <= 5; ++i)
        messages.append(
            QStringLiteral("From: =?UTF-8?Q?Exp=C3=A9diteur_%1?= <sender%1@example.org>\r\n"
                           "To: bench@example.org\r\nSubject: =?UTF-8?B?RsO8bmY=?= %1\r\n"
                           "Date: Mon, 3 Jun 2024 09:00:00 +0200\r\n\r\nBody %1\r\n")
                .arg(i)
                .toUtf8());
    return messages;
}

// Runs checks of one kind, after ten of them as warm-up, with callgrind's collection on for
// those checks only; the count of instructions is then callgrind's total divided by checks.
void collectInstructions(
    const std::string &kind, int checks, ClientRun &clientRun, BlockingCheck &blocking)
{
    const auto runChecks = [&](int count) {
        if (kind == "client")
            clientRun.run(count);
        else
            for (int i = 0; i < count; ++i)
                blocking.run();
    };
    runChecks(10);
    CALLGRIND_TOGGLE_COLLECT;
    runChecks(checks);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%d %s checks collected%s\n", checks, kind.c_str(),
        RUNNING_ON_VALGRIND ? "" : " (not under valgrind: nothing counted)");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool instructions = argc == 4 && std::string(argv[1]) == "--instructions";
    const int checks = instructions ? std::atoi(argv[3]) : argc > 1 ? std::atoi(argv[1]) : 200;
    const int longRun = std::max(argc > 2 ? std::atoi(argv[2]) : 1000, 10);

    Dovecot server(Dovecot::Options { false, true });
    if (!server.addUser(Login, Password, mailbox()) || !server.start()) {
        std::fprintf(stderr, "Dovecot: %s\n", qPrintable(server.error()));
        return 1;
    }
    const pop3::Account account { server.address(), Login, Password };
    pop3::Client client;
    pop3::HeaderHolder holder;
    BlockingCheck blocking(server.port());

    try {
        if (instructions) {
            ClientRun clientRun(client, holder, account);
            collectInstructions(argv[2], checks, clientRun, blocking);
            return 0;
        }
        ClientRun clientRun(client, holder, account);
        // Warm both paths and the server's processes first.
        clientRun.run(20, [&] { blocking.run(); });
        // Interleaved, so that drift of the machine or the server hits both alike.
        std::vector<Clock::duration> blockingTimes;
        std::chrono::nanoseconds blockingCpu {};
        const std::vector<Clock::duration> clientTimes = clientRun.run(checks, [&] {
            const Clock::time_point start = Clock::now();
            const std::chrono::nanoseconds cpuStart = cpuTime();
            blocking.run();
            blockingCpu += cpuTime() - cpuStart;
            blockingTimes.push_back(Clock::now() - start);
        });
        std::printf("checks per client:          %d\n", checks);
        std::printf("pop3::Client:               mean %.3f ms, median %.3f ms\n",
            meanMs(clientTimes), medianMs(clientTimes));
        std::printf("blocking client:            mean %.3f ms, median %.3f ms\n",
            meanMs(blockingTimes), medianMs(blockingTimes));
        std::printf(
            "ratio of means (goal 1.10): %.3f\n", meanMs(clientTimes) / meanMs(blockingTimes));
        std::printf(
            "ratio of medians:           %.3f\n", medianMs(clientTimes) / medianMs(blockingTimes));
        std::printf("own CPU per check:          pop3::Client %.3f ms, blocking %.3f ms\n",
            milliseconds(clientRun.cpu()) / checks, milliseconds(blockingCpu) / checks);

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
