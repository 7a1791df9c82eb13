#include "app/AccountFailure.h"
#include "pop3/Client.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A self-signed certificate whose subject and issuer carry line breaks and a fake fingerprint,
// as anyone can make one.
QSslCertificate forgedCertificate(const QTemporaryDir &folder)
{
    const QString subject
        = QStringLiteral("/CN=mail.example\r\n\r\nEmpreinte SHA-256 :\r\nAA:BB:CC:DD\r\n\x01z");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-keyout"), folder.filePath(QStringLiteral("k")),
            QStringLiteral("-out"), folder.filePath(QStringLiteral("c")), QStringLiteral("-subj"),
            subject });
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return {};
    const auto certificates = QSslCertificate::fromPath(folder.filePath(QStringLiteral("c")));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

} // namespace

TEST(TrustQuestion, ForgedSubjectStaysOnItsOwnLabelledLine)
{
    QTemporaryDir folder;
    const QSslCertificate certificate = forgedCertificate(folder);
    ASSERT_FALSE(certificate.isNull()) << "openssl could not make the certificate";
    ASSERT_TRUE(certificate.subjectDisplayName().contains(u'\n'));
    const QString real = fingerprintText(pop3::certificateFingerprint(certificate));

    for (const QByteArray &pinned : { QByteArray(), QByteArray(32, '\x11') }) {
        const QStringList lines
            = trustQuestion(QStringLiteral("mail.example:110"), certificate, pinned).split(u'\r');
        const auto labelled = [&lines](const QString &label) {
            return lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(label)));
        };
        ASSERT_EQ(labelled(QStringLiteral("Sujet : ")).size(), 1);
        ASSERT_EQ(labelled(QStringLiteral("Émetteur : ")).size(), 1);
        for (const QString &line : lines)
            for (const QChar c : line)
                EXPECT_TRUE(c.isPrint()) << line.toStdString();
        // Only the program's own labels start a fingerprint line, each followed by a real one.
        const QStringList fingerprintLabels
            = lines.filter(QRegularExpression(QStringLiteral("^(Nouvelle )?[Ee]mpreinte SHA-256")));
        EXPECT_EQ(fingerprintLabels.size(), pinned.isEmpty() ? 1 : 2);
        const qsizetype offered = lines.indexOf(fingerprintLabels.last());
        ASSERT_LT(offered + 1, lines.size());
        EXPECT_EQ(lines.at(offered + 1), real);
        // The certificate's fields come after a blank line, away from the fingerprints.
        EXPECT_EQ(lines.at(offered + 2), QString());
        EXPECT_EQ(lines.count(real), 1);
    }
}
