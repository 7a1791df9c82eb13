#pragma once

#include "platform/accounts/OnlineAccounts.h"

#include <QDBusConnection>

#include <chrono>

class QDBusMessage;
class QDBusPendingCall;

// The desktop's online accounts as GNOME keeps them: its accounts daemon on the session bus,
// asked without waiting for its answers, and never for longer than its time bounds, so a
// missing or stuck daemon is a failure to tell rather than a hang.
class GnomeOnlineAccounts final : public OnlineAccounts
{
public:
    // How long the daemon may take to list its accounts or give a password.
    static constexpr std::chrono::milliseconds AnswerLimit { 10'000 };
    // A token may need renewing with the provider first, over the network.
    static constexpr std::chrono::milliseconds TokenLimit { 30'000 };

    explicit GnomeOnlineAccounts(const QDBusConnection &bus = QDBusConnection::sessionBus());

    void listMailAccounts(QObject *context, Listed listed) override;
    void secret(const QString &id, QObject *context, SecretReady ready) override;

private:
    // Sends the call and hands its answer, or the daemon's failure in French, to answered from
    // the event loop, unless context is gone by then.
    using Answered = std::function<void(const QDBusMessage &reply, const QString &failure)>;
    void ask(const QDBusMessage &call, std::chrono::milliseconds limit, QObject *context,
        Answered answered);
    void askSecret(const MailAccount &account, QObject *context, SecretReady ready);

    QDBusConnection m_bus;
};
