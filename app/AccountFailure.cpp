/*
 * Writes the French texts shown after an account's check and when a server's certificate needs the
 * user's trust. kindReason turns an Outcome's failure kind into a reason, failureReason appends
 * any server alert in quotes, and providerHint adds advice after a refused password at a known
 * provider. lastCheckNotes and lastCheckTip put these into the check box's tool tip. trustQuestion
 * shows fingerprints as colon-separated hexadecimal, with names from the certificate passed
 * through certificateField so that none can pass for the program's own words.
 */
#include "app/AccountFailure.h"

#include "mail/PlainText.h"

#include <QDateTime>

#include <algorithm>

namespace {

QString kindReason(const mail::Outcome &outcome)
{
    using mail::Failure;
    // Each kind has one fixed reason, except that TLS failures carry their problem and the upgrade
    // cases name the protocol's command; TokenRefused and TokenExpired share a text, and None
    // gives an empty reason.
    switch (outcome.failure) {
    case Failure::None:
        return {};
    case Failure::InvalidAddress:
        return QStringLiteral("adresse du serveur invalide");
    case Failure::UnknownHost:
        return QStringLiteral("serveur introuvable");
    case Failure::ConnectionRefused:
        return QStringLiteral("connexion refusée par le serveur");
    case Failure::TimedOut:
        return QStringLiteral("le serveur ne répond pas (délai dépassé)");
    case Failure::ConnectionLost:
        return QStringLiteral("connexion interrompue");
    case Failure::LoginRefused:
        return QStringLiteral("identifiant refusé par le serveur");
    case Failure::PasswordRefused:
        return QStringLiteral("mot de passe refusé par le serveur");
    case Failure::LoginDelayed:
        return QStringLiteral("connexions trop rapprochées, le serveur demande d'attendre");
    case Failure::MailboxInUse:
        return QStringLiteral("boîte aux lettres occupée par un autre logiciel");
    case Failure::ServerTemporary:
        return QStringLiteral("problème passager du serveur, nouvel essai à la prochaine "
                              "vérification");
    case Failure::ServerPermanent:
        return QStringLiteral("problème durable du serveur");
    case Failure::InvalidCredentials:
        return QStringLiteral("identifiant ou mot de passe sur plusieurs lignes");
    case Failure::TlsFailed:
        return QStringLiteral("échec du chiffrement TLS (%1)").arg(outcome.tlsProblem);
    case Failure::CertificateUntrusted:
        return QStringLiteral("certificat non reconnu par le système");
    case Failure::CertificateChanged:
        return QStringLiteral("le certificat du serveur a changé");
    case Failure::UpgradeRemoved:
        return QStringLiteral("le serveur ne propose plus %1, mot de passe non envoyé")
            .arg(mail::upgradeCommand(outcome.protocol));
    case Failure::BrokenReply:
        return QStringLiteral("réponse du serveur incorrecte");
    case Failure::EncryptionRequired:
        return QStringLiteral("le serveur refuse la connexion sans chiffrement");
    case Failure::PasswordExpired:
        return QStringLiteral("mot de passe expiré, à renouveler auprès du fournisseur");
    case Failure::PrivacyRequired:
        return QStringLiteral("le serveur exige une connexion mieux protégée");
    case Failure::ContactAdmin:
        return QStringLiteral("compte bloqué, voir avec l'administrateur du serveur");
    case Failure::LoginRejected:
        return QStringLiteral("commande de connexion rejetée par le serveur");
    case Failure::AccessDenied:
        return QStringLiteral("accès au compte refusé par le serveur");
    case Failure::IdleCutShort:
        return QStringLiteral(
            "le serveur interrompt sans cesse l'attente des nouveaux messages (IDLE)");
    case Failure::TokenRefused:
    case Failure::TokenExpired:
        return QStringLiteral("autorisation expirée ou refusée : reconnectez le compte");
    case Failure::TokenNeedsTls:
        return QStringLiteral("le serveur ne propose pas %1, jeton d'accès non envoyé")
            .arg(mail::upgradeCommand(outcome.protocol));
    case Failure::TokenNotOffered:
        return QStringLiteral("le serveur ne propose pas la connexion par jeton d'accès "
                              "(XOAUTH2, OAUTHBEARER)");
    case Failure::TokenUnavailable:
        // The source of the token said why, in the program's words.
        return outcome.error;
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

} // namespace

// What the server asked to be shown comes after the program's own words, quoted as the
// server's, so that it can never read as one of them.
QString failureReason(const mail::Outcome &outcome)
{
    const QString reason = kindReason(outcome);
    // An alert is added only to a real reason, so a successful outcome never shows one.
    if (reason.isEmpty() || outcome.alert.isEmpty())
        return reason;
    // The two-argument arg fills both places in one pass, so a "%2" inside the reason is never
    // replaced by the alert.
    return QStringLiteral("%1 ; message du serveur : « %2 »")
        .arg(reason, mail::harmlessText(outcome.alert));
}

namespace {

// The mail domains and servers of the providers whose sign-in the program offers.
const QStringList microsoftDomains { QStringLiteral("outlook.fr"), QStringLiteral("outlook.com"),
    QStringLiteral("hotmail.fr"), QStringLiteral("hotmail.com"), QStringLiteral("live.fr"),
    QStringLiteral("live.com"), QStringLiteral("msn.com"), QStringLiteral("office365.com"),
    QStringLiteral("outlook.office365.com") };
const QStringList googleDomains { QStringLiteral("gmail.com"), QStringLiteral("googlemail.com"),
    QStringLiteral("imap.gmail.com"), QStringLiteral("pop.gmail.com") };

// The part after the last "@" of an address, or the host of a server field in any of its forms.
QString domainOf(const QString &text)
{
    const QString afterAt = text.section(u'@', -1).trimmed().toLower();
    const QString host = afterAt.section(QStringLiteral("://"), -1).section(u':', 0, 0);
    return host.section(u'/', 0, 0);
}

bool isOf(const QStringList &domains, const QString &login, const QString &server)
{
    const QString servers[] = { domainOf(login), domainOf(server) };
    return std::ranges::any_of(servers, [&domains](const QString &domain) {
        return std::ranges::any_of(domains, [&domain](const QString &known) {
            // The dot keeps "notgmail.com" from matching "gmail.com" while "mail.office365.com"
            // matches "office365.com"; an empty domain matches nothing.
            return domain == known || domain.endsWith(u'.' + known);
        });
    });
}

} // namespace

QString providerHint(const QString &login, const QString &server, const mail::Outcome &outcome)
{
    // Only a refused password gets a hint, and Microsoft is checked first, so a Microsoft login on
    // a Google server gets Microsoft's hint; each hint starts with " ; " to follow the reason
    // directly.
    if (outcome.failure != mail::Failure::PasswordRefused)
        return {};
    if (isOf(microsoftDomains, login, server))
        return QStringLiteral(" ; Microsoft n'accepte plus les mots de passe : choisissez "
                              "« connexion Microsoft/Google » dans la page Connexion des réglages");
    if (isOf(googleDomains, login, server))
        return QStringLiteral(" ; Gmail n'accepte qu'un mot de passe d'application ou la "
                              "connexion Google : voir la page Connexion des réglages");
    return {};
}

QString clearPasswordNote(mail::Protocol protocol)
{
    return QStringLiteral("mot de passe envoyé sans chiffrement : le serveur ne propose pas %1")
        .arg(mail::upgradeCommand(protocol));
}

QStringList lastCheckNotes(const mail::Outcome &outcome)
{
    QStringList notes;
    // A failed check gives its reason first; a password sent in clear adds a second line, and an
    // outcome with neither gives an empty list.
    if (outcome.failed)
        notes.append(failureReason(outcome));
    if (outcome.passwordInClear)
        notes.append(clearPasswordNote(outcome.protocol));
    return notes;
}

QString lastCheckTip(QTime time, const QStringList &notes)
{
    // Notes are joined by newlines after the time, such as "Dernière vérification (09:05) :
    // serveur introuvable".
    return QStringLiteral("Dernière vérification (%1) : %2")
        .arg(time.toString(QStringLiteral("HH:mm")), notes.join(u'\n'));
}

QString fingerprintText(const QByteArray &digest)
{
    // The bytes 0xAB 0x01 give "AB:01".
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

namespace {

// A name chosen by whoever made the certificate: printable characters only, cut short enough
// that it cannot push the fingerprint out of sight, and quoted on the line its label starts.
// It keeps no quote mark of its own, to end the quote early, and no space the box could wrap at,
// so none of its words can start a line and pass for the program's.
QString certificateField(const QString &text)
{
    constexpr qsizetype longest = 80;
    // simplified leaves single spaces, which become no-break spaces below; guillemets become
    // straight quotes, so only the ones added at the end can open or close the quote.
    QString field = mail::harmlessText(text).simplified();
    field.removeIf([](QChar c) { return !c.isPrint(); });
    for (QChar &c : field) {
        if (c == u'«' || c == u'»')
            c = u'"';
        else if (c.isSpace())
            c = QChar::Nbsp;
    }
    // A 100-character name keeps its first 80 characters followed by "...".
    if (field.size() > longest)
        field = field.left(longest) + QStringLiteral("...");
    return QStringLiteral("«\u00A0%1\u00A0»").arg(field);
}

// Names and dates come from the server: one labelled line of plain text each, set apart from
// the fingerprints by a blank line.
QString certificateLines(const QSslCertificate &certificate)
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    // Each line starts with "\r", and the question's own "\r" before it leaves one blank line
    // after the fingerprint; dates are shown in local time as day/month/year.
    return QStringLiteral("\rSujet : %1\rÉmetteur : %2\rValide du %3 au %4")
        .arg(certificateField(certificate.subjectDisplayName()),
            certificateField(certificate.issuerDisplayName()),
            certificate.effectiveDate().toLocalTime().toString(format),
            certificate.expiryDate().toLocalTime().toString(format));
}

} // namespace

QString trustQuestion(
    const QString &server, const QSslCertificate &certificate, const QByteArray &pinned)
{
    const QString offered = fingerprintText(mail::certificateFingerprint(certificate));
    // No pinned digest means a first question; otherwise the old and new fingerprints are shown
    // together, and the multi-argument arg keeps a "%" in the server name from being filled in.
    if (pinned.isEmpty())
        return QStringLiteral("Le serveur %1 présente un certificat que le système ne reconnaît "
                              "pas.\r\rEmpreinte SHA-256 :\r%2\r%3\r\r"
                              "Faire confiance à ce certificat pour ce serveur ?")
            .arg(mail::harmlessText(server), offered, certificateLines(certificate));
    return QStringLiteral("Ooops ! Le certificat du serveur %1 a changé.\r\r"
                          "Empreinte SHA-256 acceptée jusqu'ici :\r%2\r"
                          "Nouvelle empreinte SHA-256 :\r%3\r%4\r\r"
                          "Faire confiance à ce nouveau certificat pour ce serveur ?")
        .arg(mail::harmlessText(server), fingerprintText(pinned), offered,
            certificateLines(certificate));
}
