#pragma once

#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/Dovecot.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

// What the check benchmarks share: one protocol client's checks timed on the event loop against
// the same conversation made by a blocking reference client, interleaved, and the count of
// instructions of either under callgrind.

using BenchClock = std::chrono::steady_clock;

// The CPU time this process has used, to tell its own work from waiting for the server.
inline std::chrono::nanoseconds cpuTime()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

inline double milliseconds(BenchClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline double meanMs(const std::vector<BenchClock::duration> &times)
{
    return milliseconds(std::accumulate(times.begin(), times.end(), BenchClock::duration {}))
        / static_cast<double>(times.size());
}

inline double medianMs(std::vector<BenchClock::duration> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return milliseconds(times[times.size() / 2]);
}

inline const QString BenchLogin = QStringLiteral("bench");
inline const QString BenchPassword = QStringLiteral("bench-password");

// Five messages with encoded sender and subject, as mail programs write them.
inline QList<QByteArray> benchMailbox()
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

// Starts the server with the bench user's mailbox, those messages marked as read; says why
// when it cannot.
inline bool startBenchServer(Dovecot &server, std::initializer_list<int> seen = {})
{
    bool ready = server.addUser(BenchLogin, BenchPassword, benchMailbox());
    for (const int index : seen)
        ready = ready && server.markSeen(BenchLogin, index);
    if (ready && server.start())
        return true;
    std::fprintf(stderr, "Dovecot: %s\n", qPrintable(server.error()));
    return false;
}

// Runs checks one after another on the application's event loop, each started from the end of
// the one before, as the program's own check sequence does, and times each one. Between two
// client checks it may run something else (the blocking check), outside the timed span.
template <class Client> class CheckRun : public QObject
{
public:
    CheckRun(Client &client, mail::HeaderHolder &holder, mail::Account account)
        : m_client(client)
        , m_holder(holder)
        , m_account(std::move(account))
    {
        connect(&m_client, &Client::finished, this, &CheckRun::onFinished);
    }

    // CPU time of the checks of the last run().
    std::chrono::nanoseconds cpu() const { return m_cpu; }

    // Runs count checks, calling between() after each; returns the time of each check.
    std::vector<BenchClock::duration> run(int count, std::function<void()> between = {})
    {
        m_left = count;
        m_between = std::move(between);
        m_times.clear();
        m_cpu = {};
        m_error.clear();
        QMetaObject::invokeMethod(this, &CheckRun::startNext, Qt::QueuedConnection);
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
        m_start = BenchClock::now();
        m_cpuStart = cpuTime();
        m_client.check(m_account, m_holder);
    }

    void onFinished(const mail::Outcome &outcome)
    {
        m_times.push_back(BenchClock::now() - m_start);
        m_cpu += cpuTime() - m_cpuStart;
        if (outcome.failed || outcome.closingFailed)
            m_error = outcome.error + outcome.closingError;
        if (m_between)
            m_between();
        startNext();
    }

    Client &m_client;
    mail::HeaderHolder &m_holder;
    mail::Account m_account;
    std::function<void()> m_between;
    std::vector<BenchClock::duration> m_times;
    BenchClock::time_point m_start;
    std::chrono::nanoseconds m_cpuStart {};
    std::chrono::nanoseconds m_cpu {};
    int m_left = 0;
    QString m_error;
};

// Times checks of the client and of the blocking reference, interleaved so that drift of the
// machine or the server hits both alike, after warming both paths and the server's processes.
template <class Client>
void compareWithBlocking(CheckRun<Client> &clientRun, const std::function<void()> &blocking,
    int checks, const char *name, double goal)
{
    clientRun.run(20, blocking);
    std::vector<BenchClock::duration> blockingTimes;
    std::chrono::nanoseconds blockingCpu {};
    const std::vector<BenchClock::duration> clientTimes = clientRun.run(checks, [&] {
        const BenchClock::time_point start = BenchClock::now();
        const std::chrono::nanoseconds cpuStart = cpuTime();
        blocking();
        blockingCpu += cpuTime() - cpuStart;
        blockingTimes.push_back(BenchClock::now() - start);
    });
    std::printf("checks per client:          %d\n", checks);
    std::printf("%-28smean %.3f ms, median %.3f ms\n", (std::string(name) + ':').c_str(),
        meanMs(clientTimes), medianMs(clientTimes));
    std::printf("blocking client:            mean %.3f ms, median %.3f ms\n", meanMs(blockingTimes),
        medianMs(blockingTimes));
    std::printf(
        "ratio of means (goal %.2f): %.3f\n", goal, meanMs(clientTimes) / meanMs(blockingTimes));
    std::printf(
        "ratio of medians:           %.3f\n", medianMs(clientTimes) / medianMs(blockingTimes));
    std::printf("own CPU per check:          %s %.3f ms, blocking %.3f ms\n", name,
        milliseconds(clientRun.cpu()) / checks, milliseconds(blockingCpu) / checks);
}

// The reference does the client's work on the replies: both must have read the same sender and
// subject, or the two did not do the same work.
inline void expectSameHeader(const mail::HeaderHolder &client, const mail::HeaderHolder &reference)
{
    if (client.fromName() != reference.fromName() || client.subject() != reference.subject())
        throw std::runtime_error("the two clients decoded different headers");
}

// Runs checks of one kind, after ten of them as warm-up, with callgrind's collection on for
// those checks only; the count of instructions is then callgrind's total divided by checks.
template <class Client>
void collectInstructions(const std::string &kind, int checks, CheckRun<Client> &clientRun,
    const std::function<void()> &blocking)
{
    const auto runChecks = [&](int count) {
        if (kind == "client")
            clientRun.run(count);
        else
            for (int i = 0; i < count; ++i)
                blocking();
    };
    runChecks(10);
    CALLGRIND_TOGGLE_COLLECT;
    runChecks(checks);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%d %s checks collected%s\n", checks, kind.c_str(),
        RUNNING_ON_VALGRIND ? "" : " (not under valgrind: nothing counted)");
}
