#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace mail {

// The SASL mechanisms that carry an OAuth2 access token: Microsoft's servers take XOAUTH2 only,
// Google's both, and OAUTHBEARER (RFC 7628) is the standard one.
enum class TokenMechanism {
    XOAuth2, // "user=...^Aauth=Bearer ...^A^A"
    OAuthBearer, // RFC 7628: a GS2 header, then host, port and "auth=Bearer ..."
};

// The mechanism's name as servers list and clients ask for it.
QByteArray mechanismName(TokenMechanism mechanism);

// The mechanism to ask for among those a server offers (names in upper case): OAUTHBEARER when
// offered, else XOAUTH2, else none.
std::optional<TokenMechanism> tokenMechanism(const QByteArrayList &offered);

// Where the token goes, for OAUTHBEARER's host and port fields.
struct TokenTarget
{
    QString host;
    quint16 port = 0;
};

// The client's message that carries the token, in base64, ready to be sent.
QByteArray tokenResponse(TokenMechanism mechanism, const QString &login, const QString &token,
    const TokenTarget &target);

// A refused token comes back as a challenge holding an error; the client must answer it before
// the server gives its final refusal: an empty line for XOAUTH2, a lone %x01 for OAUTHBEARER
// (in base64).
QByteArray tokenErrorAnswer(TokenMechanism mechanism);

// A token is sent as it is, inside a message whose fields end in %x01: only the characters of
// RFC 6750's b64token pass, so none can end a field or the command early.
bool isSendableToken(const QString &token);

} // namespace mail
