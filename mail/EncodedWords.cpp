#include "mail/EncodedWords.h"

#include <QList>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace mail {

namespace {

Q_LOGGING_CATEGORY(lcHeader, "tarvemo.header", QtWarningMsg)

// A stretch of a header value: the bytes of an encoded word with its charset, or raw text.
struct Piece
{
    QByteArray bytes;
    QByteArray charset; // empty for raw text
};

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool onlyWhiteSpace(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), isWhiteSpace);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "Q" encoding: "_" is a space and "=XX" a byte; anything else stands for itself.
QByteArray fromQEncoding(QByteArrayView payload)
{
    QByteArray bytes;
    bytes.reserve(payload.size());
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        const int high = c == '=' && i + 2 < payload.size() ? hexValue(payload[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(payload[i + 2]);
        if (low >= 0) {
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            bytes += c == '_' ? ' ' : c;
        }
    }
    return bytes;
}

struct EncodedWord
{
    qsizetype length = 0;
    Piece piece;
};

// The encoded word "=?charset?B?payload?=" (or ?Q?) that starts at `at`, if there is one. Some
// mail programs leave spaces in the payload of a word: it ends at the first "?=".
std::optional<EncodedWord> encodedWordAt(QByteArrayView text, qsizetype at)
{
    const qsizetype charsetEnd = text.indexOf('?', at + 2);
    if (charsetEnd <= at + 2 || charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?')
        return std::nullopt;
    const char encoding = text[charsetEnd + 1];
    const bool base64 = encoding == 'B' || encoding == 'b';
    if (!base64 && encoding != 'Q' && encoding != 'q')
        return std::nullopt;
    const qsizetype payloadStart = charsetEnd + 3;
    const qsizetype end = text.indexOf("?=", payloadStart);
    if (end < 0)
        return std::nullopt;
    QByteArrayView charset = text.sliced(at + 2, charsetEnd - at - 2);
    const QByteArrayView payload = text.sliced(payloadStart, end - payloadStart);
    // RFC 2231 lets a language follow the charset: "UTF-8*fr".
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset.truncate(star);
    QByteArray bytes
        = base64 ? QByteArray::fromBase64(payload.toByteArray()) : fromQEncoding(payload);
    return EncodedWord { end + 2 - at, Piece { std::move(bytes), charset.toByteArray() } };
}

// The value cut into raw text and encoded words, the white space between two words dropped and
// adjacent words of one charset joined.
QList<Piece> piecesOf(QByteArrayView value)
{
    QList<Piece> pieces;
    const auto addRaw = [&pieces](QByteArrayView raw) {
        if (!raw.isEmpty())
            pieces.append({ raw.toByteArray(), {} });
    };
    const auto addWord = [&pieces](Piece word) {
        const bool afterSpace = pieces.size() >= 2 && pieces.back().charset.isEmpty()
            && !pieces[pieces.size() - 2].charset.isEmpty() && onlyWhiteSpace(pieces.back().bytes);
        if (afterSpace)
            pieces.removeLast();
        if (!pieces.isEmpty()
            && pieces.back().charset.compare(word.charset, Qt::CaseInsensitive) == 0)
            pieces.back().bytes += word.bytes;
        else
            pieces.append(std::move(word));
    };
    qsizetype rawStart = 0;
    for (qsizetype at = value.indexOf("=?"); at >= 0; at = value.indexOf("=?", at)) {
        std::optional<EncodedWord> word = encodedWordAt(value, at);
        if (!word) {
            ++at;
            continue;
        }
        addRaw(value.sliced(rawStart, at - rawStart));
        addWord(std::move(word->piece));
        at += word->length;
        rawStart = at;
    }
    addRaw(value.sliced(rawStart));
    return pieces;
}

// Each word of raw text on its own, as one header may hold words typed on different systems.
QString decodeRawWords(QByteArrayView raw)
{
    QString text;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= raw.size(); ++at) {
        if (at < raw.size() && !isWhiteSpace(raw[at]))
            continue;
        text += decodeRawText(raw.sliced(start, at - start));
        if (at < raw.size())
            text += QLatin1Char(raw[at]);
        start = at + 1;
    }
    return text;
}

QString decodeWord(const Piece &word)
{
    QStringDecoder decoder(word.charset.constData());
    if (decoder.isValid())
        return decoder.decode(word.bytes);
    qCDebug(lcHeader) << "unknown charset" << word.charset
                      << "in an encoded word: read as raw text";
    return decodeRawText(word.bytes);
}

} // namespace

QString decodeRawText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows1252("windows-1252");
    return windows1252.isValid() ? windows1252.decode(bytes) : QString::fromLatin1(bytes);
}

QString decodeEncodedWords(QByteArrayView value)
{
    QString text;
    for (const Piece &piece : piecesOf(value))
        text += piece.charset.isEmpty() ? decodeRawWords(piece.bytes) : decodeWord(piece);
    return text;
}

} // namespace mail
