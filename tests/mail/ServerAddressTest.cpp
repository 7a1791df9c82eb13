/*
 * Tests mail::parseServer, which turns the server field a user types into a host, a port, a TLS
 * flag and a protocol, and mail::serverKey, which names a parsed server by host and port. Each
 * test is a table of typed text and expected result, checked in a loop that streams the input into
 * any failure message. The tables cover the accepted forms and their default ports, how a typed
 * port or a host prefix picks the protocol when no scheme is given, the forms that must be
 * refused, and keys that stay the same however the field was typed.
 */
#include "mail/ServerAddress.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(ServerAddress, AcceptedForms)
{
    // Entries with three fields leave the protocol at the struct's default. The next test expects
    // Protocol::Pop3 for the same "pop.example.org", so that default must equal Pop3. Default
    // ports follow the scheme: 110 with none, 995 for pop3s, 143 for imap and 993 for imaps.
    // Schemes match in any case, brackets are stripped from IPv6 hosts, a bare "::1" is taken
    // whole as an address, and a non-ASCII host is kept as typed.
    const QList<std::pair<QString, mail::ServerAddress>> cases {
        { u"pop.example.org"_qs, { u"pop.example.org"_qs, 110, false } },
        { u"pop.example.org:1110"_qs, { u"pop.example.org"_qs, 1110, false } },
        { u"127.0.0.1"_qs, { u"127.0.0.1"_qs, 110, false } },
        { u"pop3s://mail.example.org"_qs, { u"mail.example.org"_qs, 995, true } },
        { u"POP3S://mail.example.org:10995"_qs, { u"mail.example.org"_qs, 10995, true } },
        { u"[::1]"_qs, { u"::1"_qs, 110, false } },
        { u"[::1]:2110"_qs, { u"::1"_qs, 2110, false } },
        { u"pop3s://[2001:db8::5]"_qs, { u"2001:db8::5"_qs, 995, true } },
        { u"::1"_qs, { u"::1"_qs, 110, false } },
        { u"bücher.example"_qs, { u"bücher.example"_qs, 110, false } },
        { u"imap://mail.example.org"_qs,
            { u"mail.example.org"_qs, 143, false, mail::Protocol::Imap } },
        { u"IMAP://mail.example.org:1143"_qs,
            { u"mail.example.org"_qs, 1143, false, mail::Protocol::Imap } },
        { u"imaps://mail.example.org"_qs,
            { u"mail.example.org"_qs, 993, true, mail::Protocol::Imap } },
        { u"imaps://[::1]:10993"_qs, { u"::1"_qs, 10993, true, mail::Protocol::Imap } },
    };
    for (const auto &[text, expected] : cases) {
        const std::optional<mail::ServerAddress> server = mail::parseServer(text);
        // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
        // run when parsing failed.
        ASSERT_TRUE(server) << text.toStdString();
        EXPECT_EQ(*server, expected) << text.toStdString();
    }
}

// Users type what their provider's page shows: a well-known port or a host named for its
// protocol says which protocol the field means; a scheme, when typed, always wins.
TEST(ServerAddress, WhatUsersTypeSaysTheProtocol)
{
    using mail::Protocol;
    const QList<std::pair<QString, mail::ServerAddress>> cases {
        { u"mail.example.org:993"_qs, { u"mail.example.org"_qs, 993, true, Protocol::Imap } },
        { u"mail.example.org:143"_qs, { u"mail.example.org"_qs, 143, false, Protocol::Imap } },
        { u"mail.example.org:995"_qs, { u"mail.example.org"_qs, 995, true, Protocol::Pop3 } },
        { u"mail.example.org:110"_qs, { u"mail.example.org"_qs, 110, false, Protocol::Pop3 } },
        { u"[::1]:993"_qs, { u"::1"_qs, 993, true, Protocol::Imap } },
        { u"imap.example.org"_qs, { u"imap.example.org"_qs, 143, false, Protocol::Imap } },
        { u"IMAP.Example.org"_qs, { u"IMAP.Example.org"_qs, 143, false, Protocol::Imap } },
        { u"imap.example.org:995"_qs, { u"imap.example.org"_qs, 995, true, Protocol::Pop3 } },
        { u"imap.example.org:1143"_qs, { u"imap.example.org"_qs, 1143, false, Protocol::Pop3 } },
        { u"pop.example.org"_qs, { u"pop.example.org"_qs, 110, false, Protocol::Pop3 } },
        { u"pop3.example.org"_qs, { u"pop3.example.org"_qs, 110, false, Protocol::Pop3 } },
        { u"pop3.example.org:993"_qs, { u"pop3.example.org"_qs, 993, true, Protocol::Imap } },
        { u"mail.example.org"_qs, { u"mail.example.org"_qs, 110, false, Protocol::Pop3 } },
        { u"imapserver.example.org"_qs,
            { u"imapserver.example.org"_qs, 110, false, Protocol::Pop3 } },
        { u"pop3s://mail.example.org:993"_qs,
            { u"mail.example.org"_qs, 993, true, Protocol::Pop3 } },
        { u"imap://mail.example.org:993"_qs,
            { u"mail.example.org"_qs, 993, false, Protocol::Imap } },
        { u"imaps://mail.example.org:143"_qs,
            { u"mail.example.org"_qs, 143, true, Protocol::Imap } },
        { u"imaps://pop.example.org"_qs, { u"pop.example.org"_qs, 993, true, Protocol::Imap } },
    };
    for (const auto &[text, expected] : cases) {
        const std::optional<mail::ServerAddress> server = mail::parseServer(text);
        ASSERT_TRUE(server) << text.toStdString();
        EXPECT_EQ(*server, expected) << text.toStdString();
    }
}

TEST(ServerAddress, RejectedForms)
{
    const QStringList cases {
        QString(),
        u":110"_qs,
        u"host:"_qs,
        u"host:0"_qs,
        u"host:65536"_qs,
        u"host:+1"_qs,
        u"host:1x"_qs,
        u" host"_qs,
        u"host "_qs,
        u"ho st"_qs,
        u"host\r\nDELE 1"_qs,
        u"pop3s://"_qs,
        u"imap://"_qs,
        u"imaps://host:0"_qs,
        u"imap://user@host"_qs,
        u"imaps:/host"_qs,
        u"pop3://host"_qs,
        u"user@host"_qs,
        u"host/path"_qs,
        u"[::1"_qs,
        u"[not-an-address]"_qs,
        u"[::1]x"_qs,
        u"a:b:c"_qs,
    };
    // EXPECT_FALSE on the optional passes only when parsing gave no value.
    for (const QString &text : cases)
        EXPECT_FALSE(mail::parseServer(text)) << text.toStdString();
}

// What the program remembers of a server is keyed by host and port: the same server however its
// field is typed, and distinct ports apart.
TEST(ServerAddress, KeyNamesHostAndPort)
{
    const QList<std::pair<QString, QString>> cases {
        { u"pop.example.org"_qs, u"pop.example.org:110"_qs },
        { u"POP.Example.org:110"_qs, u"pop.example.org:110"_qs },
        { u"pop.example.org:1110"_qs, u"pop.example.org:1110"_qs },
        { u"pop3s://pop.example.org"_qs, u"pop.example.org:995"_qs },
        { u"[::1]:110"_qs, u"[::1]:110"_qs },
        { u"::1"_qs, u"[::1]:110"_qs },
    };
    for (const auto &[field, key] : cases) {
        const std::optional<mail::ServerAddress> server = mail::parseServer(field);
        ASSERT_TRUE(server) << field.toStdString();
        EXPECT_EQ(mail::serverKey(*server), key) << field.toStdString();
    }
}

} // namespace
