/*
 * Cuts the byte stream of an IMAP server into Response values. append() adds bytes to one buffer,
 * and read() then moves between readLinePart(), readLiteral() and, for a response starting "*
 * SEARCH ", readSearchPart(). The partial response stays in member fields across calls until
 * finishResponse() hands it over and clears them. Any broken rule goes through fail(), and its
 * error makes every later read() fail until reset(). The Response accessors re-parse text on each
 * call, with afterNumber() and afterKeyword() stepping past an optional leading number and the
 * keyword.
 */
#include "imap/ResponseParser.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace imap {

namespace {

// Empty text is not a number, so callers treat an empty word or an empty announcement as
// unreadable.
bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isStatus(const QByteArray &keyword)
{
    return keyword == "OK" || keyword == "NO" || keyword == "BAD" || keyword == "BYE"
        || keyword == "PREAUTH";
}

// "* SEARCH " starts a response of numbers only, read word by word (readSearchPart()).
constexpr QByteArrayView SearchStart = "* SEARCH ";
// No UID is longer; a longer word in a SEARCH response is garbage, not to be held.
constexpr qsizetype LongestSearchWord = 64;

// The first nine bytes are compared without regard to case. An empty result, "* SEARCH" followed
// by the line end, lacks the trailing space, so it goes through the ordinary line path and leaves
// numbers empty.
bool startsSearch(QByteArrayView unread)
{
    return unread.size() >= SearchStart.size()
        && qstrnicmp(unread.data(), SearchStart.data(), SearchStart.size()) == 0;
}

// A UID: 1 to 4294967295, in decimal without leading zeros.
std::optional<quint32> uidOf(QByteArrayView word)
{
    // At most ten digits keeps toLongLong() from overflowing. Zero and leading zeros are refused,
    // and the range check below drops "4294967296", the first ten-digit value past the limit.
    if (!isDigits(word) || word.front() == '0' || word.size() > 10)
        return std::nullopt;
    const qint64 value = word.toByteArray().toLongLong();
    if (value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return static_cast<quint32>(value);
}

// Leaves the numbers ascending with each value once; unique() only merges neighbours, so the sort
// must come first.
void sortOnce(QList<quint32> &numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// The text with a leading number and its space removed ("3 EXISTS" gives "EXISTS").
QByteArrayView afterNumber(QByteArrayView text)
{
    const qsizetype space = text.indexOf(' ');
    // space > 0 refuses a leading space, and a bare number with no space after it ("3") stays
    // whole.
    if (space > 0 && isDigits(text.first(space)))
        return text.sliced(space + 1);
    return text;
}

QByteArrayView afterKeyword(QByteArrayView text)
{
    const QByteArrayView word = afterNumber(text);
    const qsizetype space = word.indexOf(' ');
    // A keyword with nothing after it gives an empty view, not the keyword itself.
    return space < 0 ? QByteArrayView() : word.sliced(space + 1);
}

// Whether a response whose first line is this may announce a literal: the human text of a
// status response ("* OK ...", "t1 NO ...") and a continuation request hold none.
bool mayHoldLiteral(QByteArrayView firstLine)
{
    if (firstLine.startsWith('+'))
        return false;
    // The first word of a first line is the tag or "*", so this yields the word after it. For "*
    // OK [x] {3}" that word is "OK", a status, so the braces stay text; for "* 3 FETCH (... {120}"
    // it is "3", so a literal may follow.
    const QByteArrayView afterTag = afterKeyword(firstLine);
    const qsizetype space = afterTag.indexOf(' ');
    return !isStatus((space < 0 ? afterTag : afterTag.first(space)).toByteArray().toUpper());
}

} // namespace

QByteArray Response::keyword() const
{
    const QByteArrayView word = afterNumber(text);
    const qsizetype space = word.indexOf(' ');
    return (space < 0 ? word : word.first(space)).toByteArray().toUpper();
}

QByteArray Response::rest() const
{
    return afterKeyword(text).toByteArray();
}

qint64 Response::number() const
{
    // Reads the first word of text directly, which for an untagged numbered response is the
    // number. More than ten digits gives -1 rather than an overflowing value.
    const qsizetype space = text.indexOf(' ');
    const QByteArrayView first
        = space < 0 ? QByteArrayView(text) : QByteArrayView(text).first(space);
    if (!isDigits(first) || first.size() > 10)
        return -1;
    return first.toByteArray().toLongLong();
}

QByteArray Response::code() const
{
    if (!isStatus(keyword()))
        return {};
    const QByteArrayView after = afterKeyword(text);
    if (!after.startsWith('['))
        return {};
    // The code runs up to the first closing bracket; an opening bracket with no closing one gives
    // an empty code.
    const qsizetype close = after.indexOf(']');
    return close < 0 ? QByteArray() : after.sliced(1, close - 1).toByteArray();
}

QByteArray Response::humanText() const
{
    // A continuation has no keyword, so its whole text counts, with a leading bracketed code
    // dropped; an unclosed bracket leaves nothing.
    QByteArrayView after = kind == Kind::Continuation ? QByteArrayView(text) : afterKeyword(text);
    if (after.startsWith('[')) {
        const qsizetype close = after.indexOf(']');
        after = close < 0 ? QByteArrayView() : after.sliced(close + 1);
    }
    return after.trimmed().toByteArray();
}

void ResponseParser::append(QByteArrayView bytes)
{
    // Drop what was read before growing, so the buffer holds only unread bytes.
    if (m_position > 0 && m_position >= m_buffer.size() / 2) {
        // m_scanned counts from m_position, so dropping the bytes already read keeps it valid.
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    m_buffer.append(bytes);
}

void ResponseParser::reset()
{
    *this = ResponseParser();
}

ResponseParser::Result ResponseParser::fail(const QString &error)
{
    m_error = error;
    return Result::Failed;
}

ResponseParser::Result ResponseParser::read(Response &response)
{
    if (!m_error.isEmpty())
        return Result::Failed;
    for (;;) {
        // This is taken before the step because readLiteral() sets m_literalLeft back to -1 when
        // its literal is done. A finished literal, even a zero-size "{0}", must then loop on to
        // the line part that follows.
        const bool inLiteral = m_literalLeft >= 0;
        const Result result
            = m_searching ? readSearchPart() : (inLiteral ? readLiteral() : readLinePart());
        if (result != Result::Complete)
            return result;
        // After a literal the response goes on with another line part; a line part that
        // announced no literal ends it.
        if (!inLiteral && m_literalLeft < 0)
            return finishResponse(response);
    }
}

// Reads up to a line end; a line ending in "{n}" announces a literal of n bytes to follow.
ResponseParser::Result ResponseParser::readLinePart()
{
    const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
    if (m_text.isEmpty() && startsSearch(unread)) {
        m_searching = true;
        // m_text keeps "* SEARCH" as sent, without its space, so finishResponse() gives the text
        // "SEARCH". m_scanned is cleared because words are now counted from the new position.
        m_text = unread.first(SearchStart.size() - 1).toByteArray();
        m_position += SearchStart.size();
        m_scanned = 0;
        return readSearchPart();
    }
    // The search resumes after the bytes already scanned, so a long line that arrives in small
    // pieces is not rescanned from its start.
    const qsizetype end = unread.indexOf('\n', m_scanned);
    if (end < 0) {
        m_scanned = unread.size();
        // One byte over MaxLineLength is allowed for the carriage return, which has not been
        // stripped yet.
        return unread.size() > MaxLineLength + 1
            ? fail(QStringLiteral("Ligne de réponse trop longue"))
            : Result::NeedMore;
    }
    QByteArrayView line = unread.first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > MaxLineLength)
        return fail(QStringLiteral("Ligne de réponse trop longue"));
    if (line.contains('\0'))
        return fail(QStringLiteral("Octet nul dans la réponse"));
    if (m_text.size() + line.size() > MaxResponseSize)
        return fail(QStringLiteral("Réponse trop longue"));
    m_position += end + 1;
    m_scanned = 0;
    m_text.append(line);
    // While no literal is held, m_text is this first line alone, so only it is tested with
    // mayHoldLiteral(). Later lines continue a response already known to carry literals.
    if (!line.endsWith('}') || (m_literals.isEmpty() && !mayHoldLiteral(m_text)))
        return Result::Complete;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return Result::Complete;
    // These are the digits between the last "{" and the final "}": for "BODY[HEADER] {120}" the
    // size is "120", and an empty "{}" fails as unreadable.
    const QByteArrayView size = line.sliced(open + 1, line.size() - open - 2);
    if (!isDigits(size))
        return fail(QStringLiteral("Annonce de littéral illisible"));
    // Seven digits bound the value before it is converted. The total adds the text, every literal
    // held and this one, so the whole response stays within MaxResponseSize however many literals
    // it carries.
    if (size.size() > 7 || size.toByteArray().toLongLong() > MaxLiteralSize)
        return fail(QStringLiteral("Littéral trop grand"));
    m_literalLeft = size.toByteArray().toLongLong();
    qsizetype total = m_text.size() + m_literalLeft;
    for (const QByteArray &literal : std::as_const(m_literals))
        total += literal.size();
    if (total > MaxResponseSize)
        return fail(QStringLiteral("Réponse trop longue"));
    // The bytes go to a new entry that readLiteral() fills, reserved once to the announced size.
    m_literals.append(QByteArray());
    m_literals.back().reserve(m_literalLeft);
    return Result::Complete;
}

// Takes each whole word of a SEARCH response as it arrives and keeps only the UIDs, so that
// the buffer holds no more than the word being received.
ResponseParser::Result ResponseParser::readSearchPart()
{
    for (;;) {
        const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
        const auto end = std::find_if(
            unread.begin(), unread.end(), [](char c) { return c == ' ' || c == '\n'; });
        if (end == unread.end()) {
            // A word with no space or line end yet is held only up to LongestSearchWord bytes.
            return unread.size() > LongestSearchWord
                ? fail(QStringLiteral("Réponse de recherche illisible"))
                : Result::NeedMore;
        }
        const qsizetype length = end - unread.begin();
        QByteArrayView word = unread.first(length);
        const bool lineEnds = *end == '\n';
        if (lineEnds && word.endsWith('\r'))
            word.chop(1);
        m_position += length + 1;
        if (word.contains('\0'))
            return fail(QStringLiteral("Octet nul dans la réponse"));
        // Words that are not UIDs, such as an empty word between two spaces, are skipped without
        // failing.
        if (const std::optional<quint32> uid = uidOf(word)) {
            m_numbers.append(*uid);
            if (!keepNumbersBounded())
                return fail(QStringLiteral("Trop de résultats de recherche"));
        }
        if (lineEnds)
            return Result::Complete;
    }
}

// Repeated numbers are dropped whenever the list doubles its allowance, so that only distinct
// ones count against it.
bool ResponseParser::keepNumbersBounded()
{
    // Duplicates are dropped only when the list reaches twice the allowance. For 2 097 152 entries
    // of which half repeat, 1 048 576 remain and reading goes on.
    if (m_numbers.size() < 2 * MaxSearchNumbers)
        return true;
    sortOnce(m_numbers);
    return m_numbers.size() <= MaxSearchNumbers;
}

ResponseParser::Result ResponseParser::readLiteral()
{
    const qsizetype available = m_buffer.size() - m_position;
    // Takes what has arrived, up to the bytes still owed, so a literal may span many appends.
    const qsizetype taken = std::min<qint64>(available, m_literalLeft);
    m_literals.back().append(QByteArrayView(m_buffer).sliced(m_position, taken));
    m_position += taken;
    m_literalLeft -= taken;
    if (m_literalLeft > 0)
        return Result::NeedMore;
    m_literalLeft = -1;
    return Result::Complete;
}

ResponseParser::Result ResponseParser::finishResponse(Response &response)
{
    response = Response();
    // Each piece is moved out so the next response starts empty.
    QByteArray text = std::exchange(m_text, {});
    response.literals = std::exchange(m_literals, {});
    if (std::exchange(m_searching, false)) {
        response.numbers = std::exchange(m_numbers, {});
        // The numbers are sorted here as well, because keepNumbersBounded() sorts only when the
        // list reaches its doubled allowance.
        sortOnce(response.numbers);
        if (response.numbers.size() > MaxSearchNumbers)
            return fail(QStringLiteral("Trop de résultats de recherche"));
    }
    // A continuation needs no space: "+" alone gives an empty text.
    if (text.startsWith("+")) {
        response.kind = Response::Kind::Continuation;
        response.text = text.sliced(1).trimmed();
        return Result::Complete;
    }
    const qsizetype space = text.indexOf(' ');
    // A response with no space, or one that starts with a space, has no head to read.
    if (space <= 0)
        return fail(QStringLiteral("Réponse illisible"));
    const QByteArray head = text.first(space);
    response.text = text.sliced(space + 1);
    if (head == "*") {
        response.kind = Response::Kind::Untagged;
        return Result::Complete;
    }
    // Any head other than "*" is taken as a tag, whatever follows it.
    response.kind = Response::Kind::Tagged;
    response.tag = head;
    return Result::Complete;
}

} // namespace imap
