/*
 * Finds each B-encoded word in a raw header and groups the words that follow one another with the
 * same charset, with only folding white space between them, into runs. Each run is written back as
 * one word whose payload is the joined decoded bytes, encoded again. The header is read as
 * Latin-1, so each byte is one character and match offsets are byte offsets. toLatin1 at the end
 * gives back the same bytes for every character that was not rewritten.
 */
#include "pop3/EncodedWordMend.h"

#include <QList>
#include <QRegularExpression>

namespace pop3 {

namespace {

// One B-encoded word of a raw header, seen through Latin-1 so every byte stays one character.
struct EncodedWord
{
    qsizetype start = 0;
    qsizetype end = 0;
    QString charset;
    QByteArray payload;
};

// True for an empty gap, spaces, tabs and line ends that go on as a fold: "\r\n " passes, while a
// bare "\n" at the gap's end or before text fails.
bool onlyFoldingSpace(QStringView gap)
{
    for (qsizetype i = 0; i < gap.size(); ++i) {
        const QChar c = gap[i];
        if (c == u' ' || c == u'\t')
            continue;
        // A line end continues the same field only when white space follows it.
        const bool foldEnd = (c == u'\n' || c == u'\r') && i + 1 < gap.size()
            && (gap[i + 1] == u' ' || gap[i + 1] == u'\t' || (c == u'\r' && gap[i + 1] == u'\n'));
        if (!foldEnd)
            return false;
    }
    return true;
}

// The length must be a multiple of four, with padding only at the end and at most two "=": "SGk="
// passes, "SGk" and "SG=k" fail, and an empty payload passes.
bool isCanonicalBase64(const QByteArray &payload)
{
    const qsizetype firstPad = payload.indexOf('=');
    if (payload.size() % 4 != 0)
        return false;
    if (firstPad < 0)
        return true;
    const QByteArrayView padding = QByteArrayView(payload).sliced(firstPad);
    return padding.size() <= 2 && padding.count('=') == padding.size();
}

// Rewrites one run of adjacent words when GMime would misread it; otherwise keeps the text.
QString mendRun(const QList<EncodedWord> &run, QStringView original)
{
    if (run.size() == 1 && isCanonicalBase64(run.front().payload))
        return original.toString();
    QByteArray decoded;
    for (const EncodedWord &word : run) {
        const auto part
            = QByteArray::fromBase64Encoding(word.payload, QByteArray::AbortOnBase64DecodingErrors);
        // Any payload that does not decode keeps the whole run unchanged.
        if (!part)
            return original.toString();
        decoded += *part;
    }
    // "=?UTF-8?B?SGk=?= =?UTF-8?B?IQ==?=" decodes to "Hi" and "!" and becomes "=?UTF-8?B?SGkh?=";
    // the space between the words goes with the run, and the first word's charset is kept.
    return QStringLiteral("=?%1?B?%2?=")
        .arg(run.front().charset, QString::fromLatin1(decoded.toBase64()));
}

} // namespace

QByteArray mendEncodedWords(const QByteArray &header)
{
    static const QRegularExpression wordPattern(
        QStringLiteral(R"(=\?([^?\s]+)\?[Bb]\?([A-Za-z0-9+/=]*)\?=)"));
    const QString text = QString::fromLatin1(header);
    QString result;
    qsizetype copied = 0;
    QList<EncodedWord> run;

    const auto flush = [&] {
        if (run.isEmpty())
            return;
        result += QStringView(text).sliced(copied, run.front().start - copied);
        result += mendRun(
            run, QStringView(text).sliced(run.front().start, run.back().end - run.front().start));
        copied = run.back().end;
        run.clear();
    };

    for (const QRegularExpressionMatch &match : wordPattern.globalMatch(text)) {
        EncodedWord word { match.capturedStart(), match.capturedEnd(), match.captured(1),
            match.captured(2).toLatin1() };
        const bool continuesRun = !run.isEmpty()
            && run.back().charset.compare(word.charset, Qt::CaseInsensitive) == 0
            && onlyFoldingSpace(
                QStringView(text).sliced(run.back().end, word.start - run.back().end));
        if (!continuesRun)
            flush();
        run.append(std::move(word));
    }
    flush();
    result += QStringView(text).sliced(copied);
    return result.toLatin1();
}

} // namespace pop3
