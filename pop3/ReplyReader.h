#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pop3 {

// Splits what a POP3 server sends into status lines and dot-terminated bodies, with the memory
// bounded whatever the server sends: a status line longer than MaxLineLength or a body larger
// than MaxBodySize is an error, and so is a NUL byte. A body line longer than MaxLineLength is
// cut to that length, the rest of it dropped, since one odd header line should not cost the
// whole header. Lines may end in CRLF or in LF alone.
class ReplyReader
{
public:
    static constexpr qsizetype MaxLineLength = 8 * 1024;
    static constexpr qsizetype MaxBodySize = 256 * 1024;

    enum class Result {
        NeedMore, // the unit is not complete yet; append more bytes
        Complete, // the unit was read and removed from the buffer
        Failed, // the stream broke a rule; see error()
    };

    // Bytes as they came from the server, in any segment sizes.
    void append(QByteArrayView bytes);
    // Reads one line (the status line of a reply), without its line end.
    Result readLine(QByteArray &line);
    // Reads the lines of a multi-line reply up to the line ".", dot-unstuffed and joined with
    // CRLF; the terminating line is not part of the body.
    Result readBody(QByteArray &body);
    QString error() const { return m_error; }
    // Bytes received but not read yet.
    qsizetype pending() const { return m_buffer.size() - m_position; }
    void reset();

private:
    enum class LongLine {
        Fails, // a line over the cap breaks the stream
        IsCut, // a line over the cap gives its first MaxLineLength bytes
    };
    Result takeLine(QByteArrayView &line, LongLine longLine);
    bool dropRestOfCutLine();
    Result fail(const QString &error);

    QByteArray m_buffer;
    qsizetype m_position = 0; // start of the bytes not read yet
    qsizetype m_scanned = 0; // bytes after m_position already known to hold no line end
    bool m_dropping = false; // the rest of a cut line is still to be skipped
    QByteArray m_body; // the body read so far, while a multi-line reply is incomplete
    QString m_error;
};

} // namespace pop3
