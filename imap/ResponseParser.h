#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace imap {

// One response of an IMAP server: a tagged status, an untagged response or a continuation
// request, with the literals it carried.
struct Response
{
    enum class Kind {
        Tagged, // "<tag> OK|NO|BAD ...": the end of a command
        Untagged, // "* ...": data or status the server sends at any time
        Continuation, // "+ ...": the server waits for the rest of a command
    };
    Kind kind = Kind::Untagged;
    QByteArray tag; // for Tagged only
    // The response after its tag, "*" or "+"; each literal stays as its "{n}" announcement
    // and its bytes go to literals, in order.
    QByteArray text;
    QList<QByteArray> literals;
    // For "* SEARCH": the numbers that are valid UIDs (1 to 4294967295 with no leading zero),
    // sorted and each once; text is then the keyword alone.
    QList<quint32> numbers;

    // The first word of text, upper-cased ("OK", "BYE", "CAPABILITY"), or for "* 3 EXISTS"
    // the word after the number ("EXISTS").
    QByteArray keyword() const;
    // The text after the keyword (and after the number, for numbered responses).
    QByteArray rest() const;
    // The number of a numbered untagged response ("* 3 EXISTS" gives 3), -1 for none.
    qint64 number() const;
    // The response code in brackets after OK, NO, BAD, BYE or PREAUTH ("ALERT",
    // "AUTHENTICATIONFAILED", "CAPABILITY IMAP4rev1 ..."), empty for none.
    QByteArray code() const;
    // The human-readable text after the status keyword and its code.
    QByteArray humanText() const;
};

// Splits what an IMAP server sends into responses, with the memory bounded whatever the
// server sends: a line over MaxLineLength, a literal announced over MaxLiteralSize, a response
// over MaxResponseSize in all, an announcement that is not a decimal number, and a NUL byte
// outside a literal all break the stream. Literal sizes are counted in bytes, as sent. The
// numbers of a SEARCH response are read as they come, so its line may be of any length; more
// than MaxSearchNumbers distinct ones break the stream. The human text of a status response
// or of a continuation request holds no literal: braces that end it are text.
class ResponseParser
{
public:
    static constexpr qsizetype MaxLineLength = 1024 * 1024;
    static constexpr qsizetype MaxLiteralSize = 256 * 1024;
    static constexpr qsizetype MaxResponseSize = 2 * 1024 * 1024;
    static constexpr qsizetype MaxSearchNumbers = 1024 * 1024;

    enum class Result {
        NeedMore, // the response is not complete yet; append more bytes
        Complete, // a response was read and removed from the buffer
        Failed, // the stream broke a rule; see error()
    };

    void append(QByteArrayView bytes);
    Result read(Response &response);
    QString error() const { return m_error; }
    // Bytes received but not read yet.
    qsizetype pending() const { return m_buffer.size() - m_position; }
    void reset();

private:
    Result readLinePart();
    Result readSearchPart();
    bool keepNumbersBounded();
    Result readLiteral();
    Result finishResponse(Response &response);
    Result fail(const QString &error);

    QByteArray m_buffer;
    qsizetype m_position = 0; // start of the bytes not read yet
    qsizetype m_scanned = 0; // bytes after m_position known to hold no line end
    QByteArray m_text; // the response read so far
    QList<QByteArray> m_literals;
    qint64 m_literalLeft = -1; // bytes of the current literal still to come, -1 outside one
    bool m_searching = false; // the response is a SEARCH whose numbers are read as they come
    QList<quint32> m_numbers;
    QString m_error;
};

} // namespace imap
