/*
 * Tests how trustQuestion lays out the question asked before trusting a certificate, given a
 * server key, the certificate and an optional pinned fingerprint. Certificates are made in a
 * temporary folder: openssl makes one whose subject holds line breaks and a control character, and
 * a Python script with the cryptography package makes ones with names of any length or content.
 * Each test splits the question at '\r' and checks the Sujet and Émetteur lines, the fingerprint
 * lines and every character. Where a test loops over pins, it runs once with no pin and once with
 * a 32-byte pin, so that both forms of the question are checked.
 */
#include "app/AccountFailure.h"
#include "pop3/Client.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Only the first certificate in the file is used. A missing or unreadable file gives a null
// certificate, which each test's ASSERT_FALSE(isNull()) reports as a set-up failure rather than a
// wrong answer.
QSslCertificate certificateIn(const QString &path)
{
    const auto certificates = QSslCertificate::fromPath(path);
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

// A self-signed certificate whose subject and issuer carry line breaks and a fake fingerprint,
// as anyone can make one.
QSslCertificate forgedCertificate(const QTemporaryDir &folder)
{
    // openssl's -subj takes this as written, so the CRLFs and the \x01 reach the subject display
    // name, which the test then checks for a '\n'.
    const QString subject
        = QStringLiteral("/CN=mail.example\r\n\r\nEmpreinte SHA-256 :\r\nAA:BB:CC:DD\r\n\x01z");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-keyout"), folder.filePath(QStringLiteral("k")),
            QStringLiteral("-out"), folder.filePath(QStringLiteral("c")), QStringLiteral("-subj"),
            subject });
    // A run that takes longer than 60 s or exits nonzero gives a null certificate.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QSslCertificate();
    return certificateIn(folder.filePath(QStringLiteral("c")));
}

// openssl refuses a common name over 64 characters, but nothing stops a server from sending
// one: python3-cryptography builds it when asked not to check.
const char longNamesScript[] = R"(
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text, _validate=False)])
key = ec.generate_private_key(ec.SECP256R1())
now = datetime.datetime.now(datetime.timezone.utc)
certificate = (x509.CertificateBuilder().subject_name(name(sys.argv[2]))
    .issuer_name(name(sys.argv[3])).public_key(key.public_key())
    .serial_number(x509.random_serial_number()).not_valid_before(now)
    .not_valid_after(now + datetime.timedelta(days=2)).sign(key, hashes.SHA256()))
open(sys.argv[1], "wb").write(certificate.public_bytes(serialization.Encoding.PEM))
)";

// The script reads the output path, subject and issuer as sys.argv[1], [2] and [3]. The file is
// always named "long", so each folder holds one such certificate at a time.
QSslCertificate certificateNamed(
    const QTemporaryDir &folder, const QString &subject, const QString &issuer)
{
    const QString path = folder.filePath(QStringLiteral("long"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"), QString::fromLatin1(longNamesScript), path, subject, issuer });
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QSslCertificate();
    return certificateIn(path);
}

// One length case: the names given to the certificate, and the text the question must quote for
// each. name also names the instantiated test.
struct FieldCase
{
    const char *name;
    QString subject;
    QString shownSubject;
    QString issuer;
    QString shownIssuer;
};

// Lets gtest print a failing case by its name.
void PrintTo(const FieldCase &c, std::ostream *out)
{
    *out << c.name;
}

// A certificate's field as the question quotes it.
QString quoted(const QString &field)
{
    // The no-break spaces keep the guillemets joined to the text, so a wrap cannot leave a quote
    // mark alone on a line.
    return u"«\u00A0"_qs + field + u"\u00A0»"_qs;
}

// The longest field shown whole. Per the cases below, a field of 81 characters or more becomes its
// first 80 plus "...". For example, 81 'i' becomes 80 'i' followed by "...".
const QString eighty = QString(80, u'b');
const QString ellipsis = QStringLiteral("...");

// The issuer of 79 'i' shows that a field under the limit is left whole. The 100 'é', two UTF-8
// bytes each, are cut at 80 characters, not at 40.
const FieldCase fieldCases[] {
    { "EightyCharactersShownWhole", eighty, eighty, QStringLiteral("Autorité"),
        QStringLiteral("Autorité") },
    { "EightyOneCut", eighty + u'c', eighty + ellipsis, QString(81, u'i'),
        QString(80, u'i') + ellipsis },
    { "ThreeHundredCut", QString(300, u'b'), eighty + ellipsis, QString(300, u'i'),
        QString(80, u'i') + ellipsis },
    // Characters are counted, not their bytes.
    { "AccentedCountedByCharacter", QString(100, u'é'), QString(80, u'é') + ellipsis,
        QString(79, u'i'), QString(79, u'i') },
};

// A fixture with no state of its own: each test gets its case from GetParam().
class CertificateFieldCut : public ::testing::TestWithParam<FieldCase>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Lengths, CertificateFieldCut, ::testing::ValuesIn(fieldCases),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// However long a name the certificate carries, each field keeps one line of its own.
TEST_P(CertificateFieldCut, EachFieldIsOneLineCutWithAnEllipsis)
{
    // The folder and the files made in it are removed when the test ends.
    QTemporaryDir folder;
    const FieldCase &field = GetParam();
    const QSslCertificate certificate = certificateNamed(folder, field.subject, field.issuer);
    ASSERT_FALSE(certificate.isNull()) << "python3-cryptography could not make the certificate";
    // Proves the certificate carries the full subject, so any cut seen below comes from
    // trustQuestion and not from the generator or from Qt's parsing.
    ASSERT_EQ(certificate.subjectDisplayName(), field.subject);

    const QStringList lines
        = trustQuestion(QStringLiteral("mail.example:110"), certificate, {}).split(u'\r');
    // filter keeps every line that holds the label. Equality with a one-line list proves the field
    // takes exactly one line and no other line mentions "Sujet : ".
    EXPECT_EQ(lines.filter(QStringLiteral("Sujet : ")),
        QStringList { QStringLiteral("Sujet : ") + quoted(field.shownSubject) });
    EXPECT_EQ(lines.filter(QStringLiteral("Émetteur : ")),
        QStringList { QStringLiteral("Émetteur : ") + quoted(field.shownIssuer) });
}

TEST(TrustQuestion, ForgedSubjectStaysOnItsOwnLabelledLine)
{
    QTemporaryDir folder;
    const QSslCertificate certificate = forgedCertificate(folder);
    ASSERT_FALSE(certificate.isNull()) << "openssl could not make the certificate";
    ASSERT_TRUE(certificate.subjectDisplayName().contains(u'\n'));
    const QString real = fingerprintText(mail::certificateFingerprint(certificate));

    // An empty QByteArray means no pin, giving the first-trust question. The 32-byte value stands
    // for a pinned fingerprint that differs from the real one.
    for (const QByteArray &pinned : { QByteArray(), QByteArray(32, '\x11') }) {
        const QStringList lines
            = trustQuestion(QStringLiteral("mail.example:110"), certificate, pinned).split(u'\r');
        // The label is escaped so that it is matched literally and only at the start of a line.
        const auto labelled = [&lines](const QString &label) {
            return lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(label)));
        };
        ASSERT_EQ(labelled(QStringLiteral("Sujet : ")).size(), 1);
        ASSERT_EQ(labelled(QStringLiteral("Émetteur : ")).size(), 1);
        // No control character or line break from the subject may survive within any line.
        for (const QString &line : lines)
            for (const QChar c : line)
                EXPECT_TRUE(c.isPrint()) << line.toStdString();
        // Only the program's own labels start a fingerprint line, each followed by a real one.
        const QStringList fingerprintLabels
            = lines.filter(QRegularExpression(QStringLiteral("^(Nouvelle )?[Ee]mpreinte SHA-256")));
        // The optional "Nouvelle " prefix matches the second label that appears only when a pin
        // exists.
        EXPECT_EQ(fingerprintLabels.size(), pinned.isEmpty() ? 1 : 2);
        // The last label belongs to the offered certificate. The line right after it must hold its
        // real fingerprint.
        const qsizetype offered = lines.indexOf(fingerprintLabels.last());
        ASSERT_LT(offered + 1, lines.size());
        EXPECT_EQ(lines.at(offered + 1), real);
        // The certificate's fields come after a blank line, away from the fingerprints.
        EXPECT_EQ(lines.at(offered + 2), QString());
        // Exactly one line holds the real fingerprint, so the subject's text added no copy.
        EXPECT_EQ(lines.count(real), 1);
    }
}

namespace {

// A text used as both subject and issuer of one certificate; name also names the test.
struct HostileName
{
    const char *name;
    QString text;
};

void PrintTo(const HostileName &c, std::ostream *out)
{
    *out << c.name;
}

// Each entry tries another way to escape the quotes or start a line: ASCII breaks, a closing
// guillemet, Unicode line and paragraph separators with NEL, direction and invisible marks,
// look-alike punctuation, and wide spaces where a box might wrap.
const HostileName hostileNames[] {
    { "LineBreaks", u"mail.example\n\nEmpreinte SHA-256 :\nFF:63:AA"_qs },
    { "ClosesTheQuote", u"mail.example » \rEmpreinte SHA-256 : FF:63 « x"_qs },
    { "UnicodeLineSeparators", u"mail.example\u2028Empreinte SHA-256 :\u2029FF:63\u0085x"_qs },
    { "DirectionAndInvisibleMarks", u"\u202EEmpreinte\u200B SHA-256 :\u2066 FF:63\u00AD"_qs },
    { "LookAlikeQuotesAndColons", u"‹x› ≫ ＂Empreinte SHA-256 ꞉ FF:63＂ ⟫"_qs },
    { "WideSpacesToWrapAt", u"mail.example\u3000\u2003\u00A0Empreinte SHA-256 : FF:63"_qs },
};

class HostileCertificateName : public ::testing::TestWithParam<HostileName>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Names, HostileCertificateName, ::testing::ValuesIn(hostileNames),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Whatever a subject or issuer holds, it stays quoted on its label's line, with nothing the box
// could break the line at: none of its words can start a line of its own.
TEST_P(HostileCertificateName, StaysQuotedOnItsLabelsLine)
{
    QTemporaryDir folder;
    const QSslCertificate certificate = certificateNamed(folder, GetParam().text, GetParam().text);
    ASSERT_FALSE(certificate.isNull()) << "python3-cryptography could not make the certificate";
    // Inside the quotes, only non-whitespace characters other than guillemets are allowed, plus
    // the no-break space, which must be allowed by name because \s also matches it.
    const QRegularExpression quotedField(
        u"^(Sujet|Émetteur) : «\u00A0(?:[^«»\\s]|\u00A0)*\u00A0»$"_qs);
    for (const QByteArray &pinned : { QByteArray(), QByteArray(32, '\x11') }) {
        const QStringList lines
            = trustQuestion(QStringLiteral("mail.example:993"), certificate, pinned).split(u'\r');
        const QStringList fields = lines.filter(QRegularExpression(u"^(Sujet|Émetteur) : "_qs));
        // Two lines, one per field: nothing in the name made another line start with a label.
        ASSERT_EQ(fields.size(), 2);
        for (const QString &field : fields)
            EXPECT_TRUE(quotedField.match(field).hasMatch()) << field.toStdString();
        // The fingerprint's words start the program's own lines alone.
        const auto ownFingerprintLine = [](const QString &line) {
            // Matching "mpreinte" counts both "Empreinte" and a lower-case "empreinte". Field
            // lines are excluded because the hostile name itself holds these words.
            return line.contains(u"mpreinte SHA-256"_qs) && !line.startsWith(u"Sujet : "_qs)
                && !line.startsWith(u"Émetteur : "_qs);
        };
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(), ownFingerprintLine), pinned.isEmpty() ? 1 : 2)
            << lines.join(u'|').toStdString();
        for (const QString &line : lines) {
            for (const QChar c : line) {
                // isPrint alone is not enough here: U+2028 and U+2029 are also refused by
                // category, since a box could break a line at them.
                EXPECT_TRUE(c.isPrint() && c.category() != QChar::Separator_Line
                    && c.category() != QChar::Separator_Paragraph)
                    << line.toStdString();
            }
        }
    }
}
