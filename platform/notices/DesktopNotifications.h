#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusPendingCallWatcher;

// Notices shown by the desktop's notification server, which most desktops run whatever kind
// of tray they have.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    struct Notice
    {
        QString title; // plain text with the program's line breaks
        QString text; // plain text with the program's line breaks
        bool warning = false;
        bool mailArrived = false;
    };

    using QObject::QObject;

    // A server owns the name on the session bus, or the bus starts one when asked.
    virtual bool serverAvailable() const = 0;
    // Hands the notice to the server without waiting; `failed` follows if it is not shown.
    virtual void show(const Notice &notice) = 0;
    // Withdraws the last notice shown, if the server still shows it.
    virtual void close() = 0;

Q_SIGNALS:
    // The user clicked the last notice shown.
    void clicked();
    // The last notice could not be shown: the server refused it or did not answer in time.
    void failed();
};

// The org.freedesktop.Notifications server on the session bus, followed as it comes and goes.
class FreedesktopNotifications final : public DesktopNotifications
{
    Q_OBJECT
public:
    // The icon is a name in the icon theme or a file URI; without one, programIcon() is looked
    // up with the first notice rather than while the program starts.
    explicit FreedesktopNotifications(const QString &appIcon = {},
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    // Follows the notification server from now on: whether it runs, and its signals. Nothing
    // before the first check needs the server, so the program asks only once its icon shows.
    void start();

    bool serverAvailable() const override;
    void show(const Notice &notice) override;
    void close() override;

    // The program's own icon: its name in the icon theme once installed, else the picture
    // shipped beside the program.
    static QString programIcon();
    // The arguments of the Notify call for a notice, in their order on the bus.
    static QVariantList notifyArguments(
        const Notice &notice, const QString &appIcon, uint replacesId, bool bodyMarkup);
    // A running server answers within this; one being started by the bus gets longer.
    static constexpr int replyTimeoutMs = 2000;
    static constexpr int activationTimeoutMs = 10000;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action, const QDBusMessage &signal);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &signal);

private:
    void followServer();
    void serverOwnerChanged(const QString &newOwner);
    void askCapabilities(quint64 serial, const Notice &notice);
    void notify(quint64 serial, const Notice &notice);
    QDBusPendingCallWatcher *call(const QString &method, const QVariantList &arguments);
    void fail(quint64 serial, const QString &why);

    QString m_appIcon;
    QDBusConnection m_bus;
    // The unique bus name of the running server; empty while none runs.
    QString m_serverOwner;
    bool m_serverActivatable = false;
    // Unknown until the current server has answered GetCapabilities.
    std::optional<bool> m_bodyMarkup;
    // The id the server gave the last notice shown; 0 once it is closed.
    uint m_lastId = 0;
    // Numbers the notices asked for: an answer about an older one is left alone.
    quint64 m_serial = 0;
};
