#pragma once

#include "mail/Connection.h"
#include "mail/HeaderHolder.h"
#include "support/Dovecot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// One Dovecot for a whole test program (it takes a second or two to start and stop) and a client
// of either protocol that checks its accounts. A suite starts the server from its
// SetUpTestSuite() with startServer().
template <class Client> class DovecotCheckFixture : public ::testing::Test
{
protected:
    static void startServer(
        const Dovecot::Options &options, const std::function<bool(Dovecot &)> &addUsers)
    {
        server = std::make_unique<Dovecot>(options);
        const bool ready = addUsers(*server) && server->start();
        startError = ready ? QString() : server->error();
    }

    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(startError.isEmpty()) << startError.toStdString(); }

    // The server's certificate is self-signed: unless a test says otherwise, the user trusted it.
    mail::Outcome check(const QString &address, const QString &login, const QString &password,
        const std::optional<QByteArray> &pinned = std::nullopt)
    {
        return check({ address, login, password, listMessages }, pinned);
    }

    mail::Outcome check(
        const mail::Account &account, const std::optional<QByteArray> &pinned = std::nullopt)
    {
        QSignalSpy finished(&client, &Client::finished);
        client.check(account, holder,
            { false, pinned.value_or(mail::certificateFingerprint(server->certificate())) });
        if (!finished.wait(20000)) {
            ADD_FAILURE() << "the check did not finish";
            return {};
        }
        return finished.front().front().value<mail::Outcome>();
    }

    // A check that does not ask for the messages' names gets none, and the count alone.
    void expectNoNamesWithoutAsking(
        const QString &address, const QString &login, const QString &password, int count)
    {
        listMessages = false;
        const mail::Outcome unlisted = check(address, login, password);
        EXPECT_FALSE(unlisted.messageIdsRead);
        EXPECT_TRUE(unlisted.messageIds.isEmpty());
        EXPECT_EQ(unlisted.count, count);
    }

    static inline std::unique_ptr<Dovecot> server;
    static inline QString startError;
    Client client;
    mail::HeaderHolder holder;
    bool listMessages = false; // the checks read the messages' lasting names
};
