#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// OAuth2 access tokens as an authorization server issues them for mail: JSON Web Tokens signed
// with HS256, which Dovecot's oauth2 passdb checks offline (Dovecot::Options::tokenMechanisms).
struct TokenClaims
{
    QString subject; // the login the token is for
    QString issuer;
    QDateTime expires;
};

QString signedToken(const TokenClaims &claims, const QByteArray &key);
