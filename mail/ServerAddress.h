#pragma once

#include <QString>

#include <optional>

namespace mail {

// The protocol an account's server speaks.
enum class Protocol {
    Pop3, // "host", "host:port", "pop3s://...", "host:995"
    Imap, // "imap://...", "imaps://...", "host:993", "host:143", "imap.host"
};

// Where a mailbox lives, from the server field of an account.
struct ServerAddress
{
    QString host;
    quint16 port = 110;
    bool implicitTls = false;
    Protocol protocol = Protocol::Pop3;

    friend bool operator==(const ServerAddress &, const ServerAddress &) = default;
};

// Reads "host", "host:port" or "pop3s://host[:port]" (implicit TLS, port 995 unless given),
// and for IMAP "imap://host[:port]" (port 143, STARTTLS when offered) or "imaps://host[:port]"
// (implicit TLS, port 993); the scheme's case does not matter. Without a scheme, a well-known
// port says the protocol (993 as imaps, 143 as imap, 995 as pop3s, 110 as POP3), and a bare
// host named "imap...." is read as "imap://host"; any other bare host is POP3 on port 110.
// An IPv6 address goes in brackets ("[::1]:110"). Nothing is trimmed: a field that is not
// exactly one of these forms gives no address.
std::optional<ServerAddress> parseServer(const QString &text);

// The command that upgrades the protocol's plain connection to TLS: STLS or STARTTLS.
QString upgradeCommand(Protocol protocol);

// The server as the program remembers it between checks: "host:port", the host in lower case
// and an IPv6 address in brackets.
QString serverKey(const ServerAddress &server);

} // namespace mail
