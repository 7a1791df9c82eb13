/*
 * Builds a compact JSON Web Token. The header and claims are each written as base64url JSON and
 * joined by a dot. An HMAC-SHA256 of that text under the key is then base64url-encoded and
 * appended after a second dot.
 */
#include "support/AccessTokens.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace {

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray jsonPart(const QJsonObject &object)
{
    return base64Url(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString signedToken(const TokenClaims &claims, const QByteArray &key)
{
    const qint64 expires = claims.expires.toSecsSinceEpoch();
    const QByteArray header = jsonPart({ { u"alg"_qs, u"HS256"_qs }, { u"typ"_qs, u"JWT"_qs } });
    // Issued-at and not-before sit one hour before the expiry whatever the lifetime, so a token
    // that expires in 60 seconds reads as issued 3540 seconds ago.
    const QByteArray payload
        = jsonPart({ { u"sub"_qs, claims.subject }, { u"iss"_qs, claims.issuer },
            { u"iat"_qs, expires - 3600 }, { u"nbf"_qs, expires - 3600 }, { u"exp"_qs, expires } });
    const QByteArray signedPart = header + '.' + payload;
    const QByteArray signature
        = QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256);
    return QString::fromLatin1(signedPart + '.' + base64Url(signature));
}
