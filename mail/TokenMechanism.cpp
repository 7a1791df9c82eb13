/*
 * Builds token logins for SASL: tokenMechanism prefers OAUTHBEARER to XOAUTH2 among the offered
 * names, tokenResponse makes the base64 initial response, and tokenErrorAnswer makes the reply
 * after a failed login.
 */
#include "mail/TokenMechanism.h"

#include <algorithm>

namespace mail {

namespace {

// Ends each key=value field; two in a row end the bearer part.
constexpr char Separator = '\x01';

// RFC 5801's saslname: "," and "=" would end the GS2 header's field or start an escape.
QByteArray saslName(const QString &login)
{
    QByteArray name = login.toUtf8();
    return name.replace('=', "=3D").replace(',', "=2C");
}

} // namespace

QByteArray mechanismName(TokenMechanism mechanism)
{
    return mechanism == TokenMechanism::OAuthBearer ? QByteArrayLiteral("OAUTHBEARER")
                                                    : QByteArrayLiteral("XOAUTH2");
}

std::optional<TokenMechanism> tokenMechanism(const QByteArrayList &offered)
{
    for (const TokenMechanism mechanism : { TokenMechanism::OAuthBearer, TokenMechanism::XOAuth2 })
        if (offered.contains(mechanismName(mechanism)))
            return mechanism;
    return std::nullopt;
}

QByteArray tokenResponse(
    TokenMechanism mechanism, const QString &login, const QString &token, const TokenTarget &target)
{
    const QByteArray bearer = "auth=Bearer " + token.toUtf8() + Separator + Separator;
    if (mechanism == TokenMechanism::XOAuth2)
        return ("user=" + login.toUtf8() + Separator + bearer).toBase64();
    // The GS2 header comes first: "n" for no channel binding and the escaped login as authzid,
    // then the host and the port.
    return ("n,a=" + saslName(login) + ',' + Separator + "host=" + target.host.toUtf8() + Separator
        + "port=" + QByteArray::number(target.port) + Separator + bearer)
        .toBase64();
}

QByteArray tokenErrorAnswer(TokenMechanism mechanism)
{
    // OAUTHBEARER ends a failed exchange with one separator ("AQ=="); XOAUTH2 gets an empty
    // answer.
    return mechanism == TokenMechanism::OAuthBearer ? QByteArray(1, Separator).toBase64()
                                                    : QByteArray();
}

bool isSendableToken(const QString &token)
{
    // Only RFC 6750 b64token characters are accepted, so a token can add no separator.
    const auto b64token = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || QStringView(u"-._~+/=").contains(c);
    };
    return !token.isEmpty() && std::all_of(token.begin(), token.end(), b64token);
}

} // namespace mail
