#include "pop3/Client.h"
#include "pop3/HeaderHolder.h"
#include "support/FakePop3Server.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>

#include <gtest/gtest.h>

// Runs alone in its process: OpenSSL, once mapped, stays mapped, so whatever ran before the plain
// check would hide what the check itself loads.
namespace {

using Server = FakePop3Server;

// The TLS libraries mapped into this process, by file name.
QStringList mappedTlsLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return { QStringLiteral("(/proc/self/maps unreadable)") };
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray file = line.mid(line.lastIndexOf('/') + 1);
        if ((file.startsWith("libssl.so") || file.startsWith("libcrypto.so")
                || file.startsWith("libqopensslbackend"))
            && !found.contains(QString::fromUtf8(file)))
            found.append(QString::fromUtf8(file));
    }
    return found;
}

TEST(PlainConnection, APlainCheckLeavesTheTlsLibraryUnloaded)
{
    ASSERT_EQ(mappedTlsLibraries(), QStringList()) << "loaded before the check";

    Server server({ Server::says("+OK ready"), Server::hears("CAPA"),
        Server::says("+OK\r\nUSER\r\n."), Server::hears("USER anna"), Server::says("+OK"),
        Server::hears("PASS secret"), Server::says("+OK"), Server::hears("STAT"),
        Server::says("+OK 1 120"), Server::hears("TOP 1 0"), Server::says("+OK"),
        Server::sends("Subject: Hello\r\n\r\n.\r\n"), Server::hears("QUIT"),
        Server::says("+OK bye"), Server::closes() });
    pop3::Client client;
    pop3::HeaderHolder holder;
    QSignalSpy finished(&client, &pop3::Client::finished);
    client.check({ server.address(), u"anna"_qs, u"secret"_qs }, holder);
    ASSERT_TRUE(finished.wait(20000));
    const auto outcome = finished.front().front().value<pop3::Outcome>();
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.count, 1);
    EXPECT_TRUE(server.mismatches().isEmpty());

    EXPECT_EQ(mappedTlsLibraries(), QStringList()) << "loaded by the plain check";

    // The same reading sees the library as soon as a TLS socket exists.
    QSslSocket tls;
    EXPECT_TRUE(mappedTlsLibraries().contains(u"libqopensslbackend.so"_qs))
        << mappedTlsLibraries().join(u' ').toStdString();
}

} // namespace
