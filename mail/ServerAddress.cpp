#include "mail/ServerAddress.h"

#include <QHostAddress>

namespace mail {

namespace {

struct Scheme
{
    QLatin1StringView prefix; // empty for a field without a scheme
    Protocol protocol;
    quint16 port;
    bool implicitTls;
};

// The longest prefixes first; the scheme-less form last, since it matches every field.
constexpr Scheme Schemes[] = {
    { QLatin1StringView("pop3s://"), Protocol::Pop3, 995, true },
    { QLatin1StringView("imaps://"), Protocol::Imap, 993, true },
    { QLatin1StringView("imap://"), Protocol::Imap, 143, false },
    { QLatin1StringView(), Protocol::Pop3, 110, false },
};

bool isHostName(QStringView host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c.category() == QChar::Other_Control
            || QStringView(u"/?#@[]:\\").contains(c))
            return false;
    }
    return true;
}

std::optional<quint16> parsePort(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const uint port = text.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

bool isIpv6(QStringView text)
{
    QHostAddress address;
    return address.setAddress(text.toString())
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// The well-known ports, for a field typed without a scheme: users copy "host:993" from their
// provider's page, where the port is what says the protocol.
struct WellKnownPort
{
    quint16 port;
    Protocol protocol;
    bool implicitTls;
};

constexpr WellKnownPort WellKnownPorts[] = {
    { 993, Protocol::Imap, true },
    { 143, Protocol::Imap, false },
    { 995, Protocol::Pop3, true },
    { 110, Protocol::Pop3, false },
};

// Without a scheme or a port, only a host named for IMAP ("imap.example.org") is read as IMAP
// (port 143, as "imap://"); every other host keeps the POP3 of a bare name.
bool namedForImap(const QString &host)
{
    return host.startsWith(QLatin1StringView("imap."), Qt::CaseInsensitive);
}

void guessProtocol(ServerAddress &server, bool hasPort)
{
    if (!hasPort) {
        if (namedForImap(server.host)) {
            server.protocol = Protocol::Imap;
            server.port = 143;
        }
        return;
    }
    for (const WellKnownPort &known : WellKnownPorts) {
        if (known.port != server.port)
            continue;
        server.protocol = known.protocol;
        server.implicitTls = known.implicitTls;
        return;
    }
}

} // namespace

std::optional<ServerAddress> parseServer(const QString &text)
{
    ServerAddress server;
    QStringView rest = text;
    bool hasScheme = false;
    for (const Scheme &scheme : Schemes) {
        if (!rest.startsWith(scheme.prefix, Qt::CaseInsensitive))
            continue;
        hasScheme = !scheme.prefix.isEmpty();
        server.protocol = scheme.protocol;
        server.port = scheme.port;
        server.implicitTls = scheme.implicitTls;
        rest = rest.sliced(scheme.prefix.size());
        break;
    }

    QStringView portText;
    bool hasPort = false;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0 || !isIpv6(rest.sliced(1, close - 1)))
            return std::nullopt;
        server.host = rest.sliced(1, close - 1).toString();
        rest = rest.sliced(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        hasPort = !rest.isEmpty();
        portText = hasPort ? rest.sliced(1) : QStringView();
    } else if (rest.count(u':') > 1) {
        // A bare IPv6 address: it has no room for a port.
        if (!isIpv6(rest))
            return std::nullopt;
        server.host = rest.toString();
    } else {
        const qsizetype colon = rest.indexOf(u':');
        hasPort = colon >= 0;
        const QStringView host = hasPort ? rest.first(colon) : rest;
        if (!isHostName(host))
            return std::nullopt;
        server.host = host.toString();
        portText = hasPort ? rest.sliced(colon + 1) : QStringView();
    }

    if (hasPort) {
        const std::optional<quint16> port = parsePort(portText);
        if (!port)
            return std::nullopt;
        server.port = *port;
    }
    if (!hasScheme)
        guessProtocol(server, hasPort);
    return server;
}

QString upgradeCommand(Protocol protocol)
{
    return protocol == Protocol::Imap ? QStringLiteral("STARTTLS") : QStringLiteral("STLS");
}

QString serverKey(const ServerAddress &server)
{
    const QString host = server.host.toLower();
    const bool ipv6 = host.contains(u':');
    return (ipv6 ? u'[' + host + u']' : host) + u':' + QString::number(server.port);
}

} // namespace mail
