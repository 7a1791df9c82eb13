#pragma once

#include "mail/Connection.h"

#include <QList>
#include <QSslError>

namespace mail {

// What a connection's certificate errors mean for the account: nothing (None, the pinned
// certificate stands in for the system's trust), or the failure and its short French problem.
struct CertificateVerdict
{
    Failure failure = Failure::None;
    QString problem;
};

// Judges the errors of a TLS handshake against the certificate the user pinned (its SHA-256,
// empty for none): only errors that say that no authority vouches for the peer may be waived,
// and only for the pinned certificate itself.
CertificateVerdict judgeCertificate(
    const QList<QSslError> &errors, const QSslCertificate &offered, const QByteArray &pinned);

// The error text of a TLS failure, for the outcome.
QString tlsErrorText(Failure failure, const QString &problem);

} // namespace mail
