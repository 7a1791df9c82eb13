/*
 * Turns the errors of a TLS handshake into a verdict: the first error that a pin cannot waive
 * fails with its short French problem, otherwise the offered certificate must match the pin, and
 * tlsErrorText renders any verdict for the outcome.
 */
#include "mail/CertificateCheck.h"

#include <algorithm>

namespace mail {

namespace {

// Errors that only say that no certificate authority of the system vouches for the peer: the
// one case a certificate pinned by the user may stand in for.
bool isTrustError(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}

// Any error outside the four named kinds gets the general refusal text.
QString problemOf(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("certificat établi pour un autre nom");
    case QSslError::CertificateExpired:
        return QStringLiteral("certificat expiré");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("certificat pas encore valide");
    case QSslError::CertificateRevoked:
        return QStringLiteral("certificat révoqué");
    default:
        return QStringLiteral("certificat refusé");
    }
}

} // namespace

CertificateVerdict judgeCertificate(
    const QList<QSslError> &errors, const QSslCertificate &offered, const QByteArray &pinned)
{
    // One serious error decides even when the pin matches, and only the first found is reported;
    // an empty list goes on to the pin checks.
    const auto serious = std::find_if_not(errors.begin(), errors.end(), isTrustError);
    if (serious != errors.end())
        return { Failure::TlsFailed, problemOf(*serious) };
    if (pinned.isEmpty())
        return { Failure::CertificateUntrusted, {} };
    // A null certificate's fingerprint is empty, so it never matches a set pin.
    if (certificateFingerprint(offered) != pinned)
        return { Failure::CertificateChanged, {} };
    return {};
}

QString tlsErrorText(Failure failure, const QString &problem)
{
    switch (failure) {
    case Failure::CertificateUntrusted:
        return QStringLiteral("Certificat non reconnu par le système");
    case Failure::CertificateChanged:
        return QStringLiteral("Le certificat du serveur a changé");
    default:
        // Every other kind, TlsFailed among them, names its problem here.
        return QStringLiteral("Échec TLS : %1").arg(problem);
    }
}

} // namespace mail
