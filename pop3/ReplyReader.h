#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pop3 {

// Splits what a POP3 server sends into status lines and dot-terminated bodies, with the memory
// bounded whatever the server sends: a line longer than MaxLineLength or a body larger than
// MaxBodySize is an error, and so is a NUL byte. Lines may end in CRLF or in LF alone.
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
    Result takeLine(QByteArrayView &line);
    Result fail(const QString &error);

    QByteArray m_buffer;
    qsizetype m_position = 0; // start of the bytes not read yet
    qsizetype m_scanned = 0; // bytes after m_position already known to hold no line end
    QByteArray m_body; // the body read so far, while a multi-line reply is incomplete
    QString m_error;
};

} // namespace pop3
