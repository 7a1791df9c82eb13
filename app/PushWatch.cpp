#include "app/PushWatch.h"

#include "app/KnownServers.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcCheck)

struct PushWatch::Connection
{
    mail::Account account;
    imap::Client client;
    QTimer retry; // single shot, running while the connection waits to come back
    // The wait before the next attempt; back to the first retry delay once IDLE is reached.
    std::chrono::milliseconds delay {};
    bool withoutIdle = false; // the server does not offer IDLE: left to periodic checks
};

namespace {

bool sameAccount(const mail::Account &a, const mail::Account &b)
{
    return a.server == b.server && a.login == b.login && a.password == b.password;
}

} // namespace

PushWatch::PushWatch(const KnownServers &known, QObject *parent)
    : QObject(parent)
    , m_known(known)
{ }

PushWatch::~PushWatch() = default;

void PushWatch::watch(const QList<mail::Account> &accounts)
{
    std::erase_if(m_connections, [&](const std::unique_ptr<Connection> &connection) {
        return std::none_of(accounts.begin(), accounts.end(), [&](const mail::Account &account) {
            return sameAccount(account, connection->account);
        });
    });
    for (const mail::Account &account : accounts) {
        const bool known = std::any_of(m_connections.begin(), m_connections.end(),
            [&](const auto &connection) { return sameAccount(account, connection->account); });
        if (known)
            continue;
        auto connection = std::make_unique<Connection>();
        connection->account = account;
        connection->delay = m_firstRetry;
        connection->retry.setSingleShot(true);
        Connection &added = *connection;
        connect(&added.retry, &QTimer::timeout, this, [this, &added] { open(added); });
        connect(&added.client, &imap::Client::mailArrived, this, &PushWatch::mailArrived);
        connect(&added.client, &imap::Client::idling, this,
            [this, &added] { added.delay = m_firstRetry; });
        connect(&added.client, &imap::Client::finished, this,
            [this, &added](const mail::Outcome &outcome) { dropped(added, outcome); });
        m_connections.push_back(std::move(connection));
        open(added);
    }
}

void PushWatch::open(Connection &connection)
{
    connection.client.setIdleRenewal(m_idleRenewal);
    connection.client.watch(connection.account, m_known.historyOf(connection.account.server));
}

void PushWatch::dropped(Connection &connection, const mail::Outcome &outcome)
{
    if (!connection.client.capabilities().isEmpty()
        && !connection.client.capabilities().contains("IDLE")) {
        qCDebug(lcCheck) << "push: the server offers no IDLE; periodic checks only";
        connection.withoutIdle = true;
        return;
    }
    qCDebug(lcCheck) << "push: connection dropped (" << outcome.error << "); back in"
                     << connection.delay.count() / 1000 << "s";
    connection.retry.start(connection.delay);
    connection.delay = std::min(connection.delay * 2, std::max(m_longestRetry, m_firstRetry));
}

void PushWatch::stop()
{
    m_connections.clear();
}

void PushWatch::reconnectNow()
{
    for (const auto &connection : m_connections) {
        connection->delay = m_firstRetry;
        if (!connection->retry.isActive())
            continue;
        connection->retry.stop();
        open(*connection);
    }
}

int PushWatch::watchingCount() const
{
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
        [](const auto &connection) { return connection->client.isWatching(); }));
}
