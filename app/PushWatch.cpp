#include "app/PushWatch.h"

#include "app/AccessTokens.h"
#include "app/KnownServers.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcCheck)

struct PushWatch::Connection
{
    mail::Account account;
    imap::Client client;
    QTimer retry; // single shot, running while the connection waits to come back
    // The wait before the next attempt; back to the first retry delay after a lasting IDLE.
    std::chrono::milliseconds delay {};
    bool withoutIdle = false; // the server does not offer IDLE: left to periodic checks
    QElapsedTimer idling; // since the last time the server began an IDLE; invalid outside one
    int failures = 0; // drops in a row without a lasting IDLE
    bool waitsForCheck = false; // closed until a check of the account lets it try again
    bool lost = false; // dropped since its last IDLE: changes may have gone unheard
    mail::HeaderHolder header; // of the last check on this connection
};

namespace {

// The server turned the credentials down: trying them again only brings its lockout nearer.
bool loginRefused(const mail::Outcome &outcome)
{
    return outcome.failure == mail::Failure::PasswordRefused
        || outcome.failure == mail::Failure::TokenRefused;
}

} // namespace

PushWatch::PushWatch(const KnownServers &known, QObject *parent)
    : QObject(parent)
    , m_known(known)
{ }

PushWatch::~PushWatch() = default;

void PushWatch::watch(const QList<mail::Account> &accounts)
{
    const auto unlisted = [&](const mail::Account &watched) {
        return std::none_of(accounts.begin(), accounts.end(),
            [&](const mail::Account &account) { return account == watched; });
    };
    std::erase_if(m_connections, [&](const std::unique_ptr<Connection> &connection) {
        return unlisted(connection->account);
    });
    m_refused.removeIf(unlisted);
    for (const mail::Account &account : accounts) {
        if (connectionOf(account))
            continue;
        auto connection = std::make_unique<Connection>();
        connection->account = account;
        connection->delay = m_firstRetry;
        connection->retry.setSingleShot(true);
        Connection &added = *connection;
        connect(&added.retry, &QTimer::timeout, this, [this, &added] { open(added); });
        connect(&added.client, &imap::Client::inboxChanged, this,
            [this, &added] { Q_EMIT inboxChanged(added.account); });
        connect(&added.client, &imap::Client::idling, this, [this, &added] { idling(added); });
        connect(&added.client, &imap::Client::checked, this,
            [this, &added](const mail::Outcome &outcome) {
                Q_EMIT checked(added.account, outcome, added.header);
            });
        connect(&added.client, &imap::Client::finished, this,
            [this, &added](const mail::Outcome &outcome) { dropped(added, outcome); });
        m_connections.push_back(std::move(connection));
        open(added);
    }
}

void PushWatch::open(Connection &connection)
{
    connection.waitsForCheck = refused(connection.account);
    if (connection.waitsForCheck) {
        qCDebug(lcCheck) << "push: login refused; waiting for a check that goes through";
        return;
    }
    connection.client.setIdleRenewal(m_idleRenewal);
    if (!AccessTokens::fetchedFirst(connection.account))
        return logIn(connection, { connection.account, {} });
    if (!m_tokens)
        return;
    // The client is the context: a connection dropped meanwhile takes the answer with it.
    m_tokens->fetch(connection.account, &connection.client,
        [this, &connection](const AccessTokens::Fetched &fetched) {
            if (!fetched.failure.isEmpty())
                return dropped(
                    connection, AccessTokens::unavailable(fetched.account, fetched.failure));
            logIn(connection, fetched);
        });
}

void PushWatch::logIn(Connection &connection, const AccessTokens::Fetched &login)
{
    const mail::Account &account = login.account;
    connection.client.watch(account, login.history(m_known.historyOf(account.server)));
}

void PushWatch::idling(Connection &connection)
{
    connection.idling.start();
    if (std::exchange(connection.lost, false))
        Q_EMIT inboxChanged(connection.account);
}

void PushWatch::dropped(Connection &connection, const mail::Outcome &outcome)
{
    connection.lost = true;
    if (!connection.client.capabilities().isEmpty()
        && !connection.client.capabilities().contains("IDLE")) {
        qCDebug(lcCheck) << "push: the server offers no IDLE; periodic checks only";
        connection.withoutIdle = true;
        return;
    }
    if (loginRefused(outcome)) {
        rememberRefusal(connection.account);
        connection.waitsForCheck = true;
        qCDebug(lcCheck) << "push: login refused; waiting for a check that goes through";
        return;
    }
    const bool idled = connection.idling.isValid();
    const bool lastingIdle = idled && connection.idling.elapsed() >= m_firstRetry.count();
    connection.idling.invalidate();
    if (lastingIdle) {
        connection.failures = 0;
        connection.delay = m_firstRetry;
    }
    if (++connection.failures >= FailuresBeforeWaiting) {
        connection.waitsForCheck = true;
        qCDebug(lcCheck) << "push: dropped" << connection.failures
                         << "times in a row; waiting for the next check";
        return;
    }
    // The token did its time: a fresh one lets the connection in again at once, with nothing to
    // tell; a server that ends every session so still counts its drops.
    if (outcome.failure == mail::Failure::TokenExpired && idled) {
        qCDebug(lcCheck) << "push: the access token expired; back with a fresh one";
        return open(connection);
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

void PushWatch::accountChecked(const mail::Account &account, const mail::Outcome &outcome)
{
    if (loginRefused(outcome)) {
        rememberRefusal(account);
        return;
    }
    if (!outcome.failed)
        m_refused.removeIf([&](const mail::Account &known) { return known == account; });
    Connection *connection = connectionOf(account);
    if (connection && connection->waitsForCheck)
        open(*connection);
}

void PushWatch::checkAccount(const mail::Account &account)
{
    if (Connection *connection = connectionOf(account))
        connection->client.checkWhileWatching(connection->header);
}

bool PushWatch::refused(const mail::Account &account) const
{
    return std::any_of(m_refused.begin(), m_refused.end(),
        [&](const mail::Account &known) { return known == account; });
}

void PushWatch::rememberRefusal(const mail::Account &account)
{
    if (!refused(account))
        m_refused.append(account);
}

PushWatch::Connection *PushWatch::connectionOf(const mail::Account &account) const
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
        [&](const auto &connection) { return account == connection->account; });
    return found == m_connections.end() ? nullptr : found->get();
}

int PushWatch::watchingCount() const
{
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
        [](const auto &connection) { return connection->client.isWatching(); }));
}
