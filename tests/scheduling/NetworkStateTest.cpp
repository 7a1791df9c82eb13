// The network state read through Qt's NetworkManager backend, against a real dbus-daemon standing
// in for the system bus and a scripted NetworkManager that changes state on request. Its own
// program: Qt loads one backend per process and keeps it.
#include "platform/session/NetworkState.h"

#include "support/PrivateBus.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Reach = NetworkState::Reach;

// NetworkManager's states and what they mean for a mail check, in an order where each one
// changes what Qt reports.
struct StateCase
{
    int nmState;
    Reach reach;
};

const StateCase states[] = {
    { 50, Reach::Online }, // connected to the local link only: a server there is reachable
    { 60, Reach::Online }, // connected to a site
    { 20, Reach::Offline }, // disconnected
    { 70, Reach::Online }, // connected to the Internet
    { 10, Reach::Offline }, // asleep, as during a suspend
    { 70, Reach::Online }, { 40, Reach::Offline }, // connecting, as just after a wake-up
};

} // namespace

TEST(NetworkStateTest, UnknownWithoutNetworkManagerThenFollowsIt)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());

    SystemNetworkState withoutManager;
    EXPECT_FALSE(withoutManager.start());
    EXPECT_EQ(withoutManager.reach(), Reach::Unknown);

    QProcess *manager = bus.startService(QStringLiteral("scripted_network_manager.py"), { "20" });
    ASSERT_TRUE(manager) << bus.error().toStdString();
    SystemNetworkState network;
    ASSERT_TRUE(network.start());
    EXPECT_EQ(network.reach(), Reach::Offline);
    QSignalSpy changed(&network, &NetworkState::changed);
    for (const StateCase &state : states) {
        SCOPED_TRACE(state.nmState);
        const qsizetype before = changed.count();
        manager->write(QByteArray::number(state.nmState) + '\n');
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > before; }, 20000));
        EXPECT_EQ(network.reach(), state.reach);
    }
}
