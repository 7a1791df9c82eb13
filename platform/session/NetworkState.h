#pragma once

#include <QObject>

// Whether the machine can reach a network, as far as the system can tell.
class NetworkState : public QObject
{
    Q_OBJECT
public:
    enum class Reach {
        Unknown, // no network manager to ask: nothing is known, so nothing waits for the network
        Offline, // the network manager reports no usable network (yet)
        Online, // a usable network: the Internet, or only a site or a local link
    };

    using QObject::QObject;

    virtual Reach reach() const = 0;

Q_SIGNALS:
    // The reachability or the network in use changed; reach() gives the new state.
    void changed();
};

// Qt's network information with its NetworkManager backend.
class SystemNetworkState final : public NetworkState
{
    Q_OBJECT
public:
    using NetworkState::NetworkState;

    // Loads the backend; false (with a debug line) when the machine has no NetworkManager, and
    // the state then stays unknown.
    bool start();
    Reach reach() const override;

private:
    void reportChange();

    bool m_started = false;
};

QDebug operator<<(QDebug debug, NetworkState::Reach reach);
