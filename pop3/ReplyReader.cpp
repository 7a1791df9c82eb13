#include "pop3/ReplyReader.h"

#include <utility>

namespace pop3 {

void ReplyReader::append(QByteArrayView bytes)
{
    // Drop what was read before growing, so the buffer holds only unread bytes.
    if (m_position > 0 && m_position >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    m_buffer.append(bytes);
}

void ReplyReader::reset()
{
    m_buffer.clear();
    m_position = 0;
    m_scanned = 0;
    m_body.clear();
    m_error.clear();
}

ReplyReader::Result ReplyReader::fail(const QString &error)
{
    m_error = error;
    return Result::Failed;
}

ReplyReader::Result ReplyReader::takeLine(QByteArrayView &line)
{
    if (!m_error.isEmpty())
        return Result::Failed;
    const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
    const qsizetype end = unread.indexOf('\n', m_scanned);
    if (end < 0) {
        m_scanned = unread.size();
        if (unread.size() > MaxLineLength + 1) // room for the CR of a CRLF still to come
            return fail(QStringLiteral("Ligne de réponse trop longue"));
        return Result::NeedMore;
    }
    line = unread.first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxLineLength)
        return fail(QStringLiteral("Ligne de réponse trop longue"));
    if (line.contains('\0'))
        return fail(QStringLiteral("Octet nul dans la réponse"));
    m_position += end + 1;
    m_scanned = 0;
    return Result::Complete;
}

ReplyReader::Result ReplyReader::readLine(QByteArray &line)
{
    QByteArrayView view;
    const Result result = takeLine(view);
    if (result == Result::Complete)
        line = view.toByteArray();
    return result;
}

ReplyReader::Result ReplyReader::readBody(QByteArray &body)
{
    QByteArrayView line;
    Result result;
    while ((result = takeLine(line)) == Result::Complete) {
        if (line == ".") {
            body = std::exchange(m_body, {});
            return Result::Complete;
        }
        if (line.startsWith('.'))
            line = line.sliced(1);
        if (m_body.size() + line.size() + 2 > MaxBodySize)
            return fail(QStringLiteral("En-tête trop long"));
        m_body.append(line).append("\r\n");
    }
    return result;
}

} // namespace pop3
