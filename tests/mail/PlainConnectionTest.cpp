#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/ScriptedServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>

#include <gtest/gtest.h>

// Runs alone in its process: OpenSSL, once mapped, stays mapped, so whatever ran before the plain
// checks would hide what the checks themselves load.
namespace {

using Server = ScriptedServer;
using Steps = QList<Server::Step>;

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

// One whole plain check of one protocol, from the greeting to the goodbye, with one message.
struct PlainCheck
{
    const char *name;
    mail::Protocol protocol;
    QString scheme; // what the server field starts with
    Steps script;
};

const QByteArray ImapHeader = "Subject: Hello\r\n\r\n";

const QList<PlainCheck> PlainChecks {
    { "POP3", mail::Protocol::Pop3, {},
        { Server::says("+OK ready"), Server::hears("CAPA"), Server::says("+OK\r\nUSER\r\n."),
            Server::hears("USER anna"), Server::says("+OK"), Server::hears("PASS secret"),
            Server::says("+OK"), Server::hears("STAT"), Server::says("+OK 1 120"),
            Server::hears("TOP 1 0"), Server::says("+OK"),
            Server::sends("Subject: Hello\r\n\r\n.\r\n"), Server::hears("QUIT"),
            Server::says("+OK bye"), Server::closes() } },
    { "IMAP", mail::Protocol::Imap, u"imap://"_qs,
        { Server::says("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready"),
            Server::hears("t1 AUTHENTICATE PLAIN "
                + (QByteArray(1, '\0') + "anna" + '\0' + "secret").toBase64()),
            Server::says("t1 OK in"), Server::hears("t2 EXAMINE INBOX"),
            Server::says("* 1 EXISTS\r\nt2 OK [READ-ONLY] done"),
            Server::hears("t3 UID SEARCH UNSEEN"), Server::says("* SEARCH 4\r\nt3 OK done"),
            Server::hears("t4 UID FETCH 4 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])"),
            Server::says("* 1 FETCH (UID 4 BODY[HEADER.FIELDS (FROM SUBJECT)] {"
                + QByteArray::number(ImapHeader.size()) + "}\r\n" + ImapHeader + ")\r\nt4 OK"),
            Server::hears("t5 LOGOUT"), Server::says("* BYE\r\nt5 OK"), Server::closes() } },
};

template <typename Client> void runPlainCheck(const PlainCheck &plain)
{
    Server server(plain.script);
    Client client;
    mail::HeaderHolder holder;
    QSignalSpy finished(&client, &Client::finished);
    client.check({ plain.scheme + server.address(), u"anna"_qs, u"secret"_qs }, holder);
    ASSERT_TRUE(finished.wait(20000));
    const auto outcome = finished.front().front().value<mail::Outcome>();
    EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
    EXPECT_EQ(outcome.count, 1);
    EXPECT_EQ(holder.subject(), u"Hello"_qs);
    EXPECT_TRUE(server.mismatches().isEmpty()) << server.mismatches().join(u'\n').toStdString();
}

// Both protocols in one process, one after the other: each check is read on its own, since
// a library that the first mapped would fail the first reading.
TEST(PlainConnection, APlainCheckLeavesTheTlsLibraryUnloaded)
{
    ASSERT_EQ(mappedTlsLibraries(), QStringList()) << "loaded before the checks";

    for (const PlainCheck &plain : PlainChecks) {
        SCOPED_TRACE(plain.name);
        if (plain.protocol == mail::Protocol::Imap)
            runPlainCheck<imap::Client>(plain);
        else
            runPlainCheck<pop3::Client>(plain);
        EXPECT_EQ(mappedTlsLibraries(), QStringList()) << "loaded by the plain check";
    }

    // The same reading sees the library as soon as a TLS socket exists.
    QSslSocket tls;
    EXPECT_TRUE(mappedTlsLibraries().contains(u"libqopensslbackend.so"_qs))
        << mappedTlsLibraries().join(u' ').toStdString();
}

} // namespace
