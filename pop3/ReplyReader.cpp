/*
 * Keeps the received bytes in one buffer with a read position. takeLine finds the next line end,
 * starting where the last search stopped, and readLine and readBody consume lines through it. Once
 * a rule fails, the error sticks, and every later read returns Failed until reset.
 */
#include "pop3/ReplyReader.h"

#include <algorithm>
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
    m_dropping = false;
    m_body.clear();
    m_error.clear();
}

ReplyReader::Result ReplyReader::fail(const QString &error)
{
    m_error = error;
    return Result::Failed;
}

ReplyReader::Result ReplyReader::takeLine(QByteArrayView &line, LongLine longLine)
{
    if (!m_error.isEmpty())
        return Result::Failed;
    const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
    // The search starts at m_scanned, so bytes already found to hold no line end are not searched
    // again as data trickles in.
    const qsizetype end = unread.indexOf('\n', m_scanned);
    const bool cut = longLine == LongLine::IsCut;
    if (end < 0) {
        m_scanned = unread.size();
        if (unread.size() <= MaxLineLength + 1) // room for the CR of a CRLF still to come
            return Result::NeedMore;
        if (!cut)
            return fail(QStringLiteral("Ligne de réponse trop longue"));
        line = unread.first(MaxLineLength);
        m_dropping = true;
        // The whole unread part is consumed; dropRestOfCutLine then skips on to the line end,
        // which may only come in later appends.
        m_position = m_buffer.size();
        m_scanned = 0;
        return line.contains('\0') ? fail(QStringLiteral("Octet nul dans la réponse"))
                                   : Result::Complete;
    }
    line = unread.first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxLineLength) {
        if (!cut)
            return fail(QStringLiteral("Ligne de réponse trop longue"));
        line.truncate(MaxLineLength);
    }
    if (line.contains('\0'))
        return fail(QStringLiteral("Octet nul dans la réponse"));
    m_position += end + 1;
    m_scanned = 0;
    return Result::Complete;
}

// Skips what is left of a cut line, up to and with its line end; false while it goes on.
bool ReplyReader::dropRestOfCutLine()
{
    if (!m_dropping)
        return true;
    const qsizetype end = QByteArrayView(m_buffer).sliced(m_position).indexOf('\n');
    if (end < 0) {
        m_position = m_buffer.size();
        return false;
    }
    m_position += end + 1;
    m_dropping = false;
    return true;
}

ReplyReader::Result ReplyReader::readLine(QByteArray &line)
{
    QByteArrayView view;
    const Result result = takeLine(view, LongLine::Fails);
    if (result == Result::Complete)
        line = view.toByteArray();
    return result;
}

ReplyReader::Result ReplyReader::readBody(QByteArray &body)
{
    QByteArrayView line;
    Result result = Result::NeedMore;
    // Room for what has come so far, rather than a new allocation every few lines.
    if (m_body.isEmpty())
        m_body.reserve(std::min(pending(), MaxBodySize));
    while (dropRestOfCutLine() && (result = takeLine(line, LongLine::IsCut)) == Result::Complete) {
        if (line == ".") {
            body = std::exchange(m_body, {});
            return Result::Complete;
        }
        // A line ".." unstuffs to "." and stays in the body; only an exact "." ends it.
        if (line.startsWith('.'))
            line = line.sliced(1);
        // The 2 counts the CRLF appended after each line.
        if (m_body.size() + line.size() + 2 > MaxBodySize)
            return fail(QStringLiteral("En-tête trop long"));
        m_body.append(line).append("\r\n");
    }
    // While the rest of a cut line is still coming, the body is incomplete, even though the last
    // take succeeded.
    return m_dropping ? Result::NeedMore : result;
}

} // namespace pop3
