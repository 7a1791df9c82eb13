/*
 * Tests pop3::ReplyReader, which collects incoming bytes through append() and hands them out
 * through readLine() for a status line and readBody() for a dot-terminated body, each returning
 * NeedMore, Complete or Failed. The readInPieces helper feeds a stream in slices of a chosen size
 * and calls these as the client does, so most tests repeat one stream over several slice sizes to
 * show that the result does not depend on where the stream is split. Other tests cover the limits:
 * status lines over MaxLineLength fail, body lines over it are cut, a body over MaxBodySize fails,
 * a NUL byte fails, and a failed reader stays failed.
 */
#include "pop3/ReplyReader.h"

#include <gtest/gtest.h>

namespace {

using Result = pop3::ReplyReader::Result;

// A TOP reply: status line, then the header lines up to ".".
struct Reply
{
    // The status line without its line end.
    QByteArray status;
    // The header lines with CRLF endings and their leading stuffed dot removed, without the final
    // "." line.
    QByteArray body;
};

// Feeds the stream in pieces of the given size and reads the status line and the body as the
// client does, reading whatever is complete after each piece.
std::optional<Reply> readInPieces(
    const QByteArray &stream, qsizetype pieceSize, QString *error = nullptr)
{
    pop3::ReplyReader reader;
    Reply reply;
    bool haveStatus = false;
    for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
        reader.append(QByteArrayView(stream).sliced(at, std::min(pieceSize, stream.size() - at)));
        // Once the status line is read, readLine is skipped, and readBody reads in the same pass
        // from whatever bytes followed it.
        Result result = haveStatus ? Result::NeedMore : reader.readLine(reply.status);
        haveStatus = haveStatus || result == Result::Complete;
        if (haveStatus)
            result = reader.readBody(reply.body);
        if (result == Result::Failed) {
            if (error)
                *error = reader.error();
            return std::nullopt;
        }
        if (result == Result::Complete)
            return reply;
    }
    // The stream ran out before the body ended; error is left untouched.
    return std::nullopt;
}

// Each piece size from 1 byte to the whole stream is tried, so every split point falls somewhere.
// The leading dot is removed from each dot-started line: "..Subject" becomes ".Subject", "..."
// becomes "..", and ". " becomes " ". Only a line that is a lone "." ends the body.
TEST(ReplyReader, ReadsTheSameReplyWhateverTheSegmentSizes)
{
    const QByteArray stream = "+OK 120 octets\r\n"
                              "From: a@example.org\r\n"
                              "..Subject: stuffed\r\n"
                              "...\r\n"
                              ". \r\n"
                              "\r\n"
                              ".\r\n";
    const QByteArray body = "From: a@example.org\r\n.Subject: stuffed\r\n..\r\n \r\n\r\n";
    for (qsizetype size = 1; size <= stream.size(); ++size) {
        const std::optional<Reply> reply = readInPieces(stream, size);
        ASSERT_TRUE(reply) << "piece size " << size;
        EXPECT_EQ(reply->status, QByteArray("+OK 120 octets"));
        EXPECT_EQ(reply->body, body) << "piece size " << size;
    }
}

// Bare LF line ends are accepted, and the body lines come out with CRLF.
TEST(ReplyReader, AcceptsLineFeedsWithoutCarriageReturns)
{
    const QByteArray stream = "+OK\nFrom: a@example.org\n..x\n.\n";
    for (qsizetype size = 1; size <= stream.size(); ++size) {
        const std::optional<Reply> reply = readInPieces(stream, size);
        ASSERT_TRUE(reply) << "piece size " << size;
        EXPECT_EQ(reply->status, QByteArray("+OK"));
        EXPECT_EQ(reply->body, QByteArray("From: a@example.org\r\n.x\r\n"));
    }
}

// A lone "." at the end of the buffer is not yet the end, because more characters may follow it on
// the same line. Only once the whole "." line has arrived does readBody complete.
TEST(ReplyReader, FindsTheEndSplitBetweenDotAndLineEnd)
{
    pop3::ReplyReader reader;
    QByteArray body;
    reader.append("Subject: s\r\n.");
    EXPECT_EQ(reader.readBody(body), Result::NeedMore);
    reader.append("\r");
    EXPECT_EQ(reader.readBody(body), Result::NeedMore);
    reader.append("\n");
    ASSERT_EQ(reader.readBody(body), Result::Complete);
    EXPECT_EQ(body, QByteArray("Subject: s\r\n"));
}

// Bytes after a finished unit stay in the reader: here the 4 bytes "+OK " are left pending for the
// next read.
TEST(ReplyReader, KeepsWhatFollowsAUnitForTheNextRead)
{
    pop3::ReplyReader reader;
    reader.append("+OK hello\r\n+OK capa\r\nTOP\r\n.\r\n+OK ");
    QByteArray line;
    QByteArray body;
    ASSERT_EQ(reader.readLine(line), Result::Complete);
    EXPECT_EQ(line, QByteArray("+OK hello"));
    ASSERT_EQ(reader.readLine(line), Result::Complete);
    EXPECT_EQ(line, QByteArray("+OK capa"));
    ASSERT_EQ(reader.readBody(body), Result::Complete);
    EXPECT_EQ(body, QByteArray("TOP\r\n"));
    EXPECT_EQ(reader.readLine(line), Result::NeedMore);
    EXPECT_EQ(reader.pending(), 4);
}

// A status line of exactly MaxLineLength bytes, not counting CRLF, is accepted, and one byte more
// fails.
TEST(ReplyReader, LineLengthLimit)
{
    const qsizetype limit = pop3::ReplyReader::MaxLineLength;
    for (const auto &[length, accepted] :
        { std::pair { limit, true }, std::pair { limit + 1, false } }) {
        pop3::ReplyReader reader;
        reader.append(QByteArray(length, 'x') + "\r\n");
        QByteArray line;
        EXPECT_EQ(reader.readLine(line), accepted ? Result::Complete : Result::Failed) << length;
    }
}

// The reader fails as soon as the buffered line passes the cap, so at most one 1000-byte piece
// beyond MaxLineLength is fed. The 1 MiB bound only stops the loop if the reader never fails.
TEST(ReplyReader, EndlessLineFailsBeforeItsEndArrives)
{
    pop3::ReplyReader reader;
    QByteArray line;
    Result result = Result::NeedMore;
    qsizetype fed = 0;
    while (result == Result::NeedMore && fed < 1024 * 1024) {
        reader.append(QByteArray(1000, 'x'));
        fed += 1000;
        result = reader.readLine(line);
    }
    EXPECT_EQ(result, Result::Failed);
    EXPECT_LE(fed, pop3::ReplyReader::MaxLineLength + 1000);
    // A failed reader stays failed: the stream is out of step.
    reader.append("\r\n+OK\r\n");
    EXPECT_EQ(reader.readLine(line), Result::Failed);
}

// Each filler line is 112 bytes, so failure must come within one line past MaxBodySize.
TEST(ReplyReader, EndlessHeaderFailsAtTheSizeLimit)
{
    pop3::ReplyReader reader;
    QByteArray body;
    Result result = Result::NeedMore;
    qsizetype fed = 0;
    const QByteArray headerLine = "X-Filler: " + QByteArray(100, 'y') + "\r\n";
    while (result == Result::NeedMore && fed < 4 * pop3::ReplyReader::MaxBodySize) {
        reader.append(headerLine);
        fed += headerLine.size();
        result = reader.readBody(body);
    }
    EXPECT_EQ(result, Result::Failed);
    EXPECT_LE(fed, pop3::ReplyReader::MaxBodySize + headerLine.size());
}

// One odd header line costs only itself: it is cut at the line cap and the rest of it is dropped,
// whatever the pieces it arrives in, and the lines after it are read as usual.
TEST(ReplyReader, BodyLineOverTheCapIsCutAndTheBodyGoesOn)
{
    // The sizes split the long line in different ways, including one piece just over the cap and
    // the whole stream at once.
    const qsizetype limit = pop3::ReplyReader::MaxLineLength;
    const QByteArray longFrom = "From: " + QByteArray(100'000, 'a');
    const QByteArray stream = "+OK\r\n" + longFrom + "\r\n..dotted\r\nSubject: kept\r\n.\r\n";
    const QByteArray expected = longFrom.first(limit) + "\r\n.dotted\r\nSubject: kept\r\n";
    for (const qsizetype pieceSize :
        { qsizetype(1000), limit + 1, qsizetype(4096), stream.size() }) {
        QString error;
        const std::optional<Reply> reply = readInPieces(stream, pieceSize, &error);
        ASSERT_TRUE(reply) << "pieces of " << pieceSize << ": " << error.toStdString();
        EXPECT_EQ(reply->status, "+OK");
        EXPECT_EQ(reply->body, expected) << "pieces of " << pieceSize;
    }
}

// Lines up to the cap come through whole, and longer ones are cut to exactly MaxLineLength. The
// lines after them are unaffected.
TEST(ReplyReader, BodyLineLengthAroundTheCap)
{
    const qsizetype limit = pop3::ReplyReader::MaxLineLength;
    for (const qsizetype length : { limit - 1, limit, limit + 1, limit + 2 }) {
        const QByteArray line(length, 'x');
        const std::optional<Reply> reply
            = readInPieces("+OK\r\n" + line + "\r\nEnd: y\r\n.\r\n", 512);
        ASSERT_TRUE(reply) << length;
        EXPECT_EQ(reply->body, line.first(std::min(length, limit)) + "\r\nEnd: y\r\n") << length;
    }
}

// Cut lines still count towards the header cap, so an endless stream of them fails.
TEST(ReplyReader, CutLinesStillFillTheHeaderCap)
{
    pop3::ReplyReader reader;
    QByteArray body;
    Result result = Result::NeedMore;
    qsizetype fed = 0;
    const QByteArray longLine = QByteArray(3 * pop3::ReplyReader::MaxLineLength, 'z') + "\r\n";
    while (result == Result::NeedMore && fed < 8 * pop3::ReplyReader::MaxBodySize) {
        reader.append(longLine);
        fed += longLine.size();
        result = reader.readBody(body);
    }
    EXPECT_EQ(result, Result::Failed);
    const qsizetype linesThatFit
        = pop3::ReplyReader::MaxBodySize / pop3::ReplyReader::MaxLineLength;
    // If the body cap holds n cut lines, failure comes no later than line n + 1.
    EXPECT_LE(fed, (linesThatFit + 1) * longLine.size());
}

TEST(ReplyReader, NulByteIsAnError)
{
    for (const QByteArray &stream :
        { QByteArray("+OK a\0b\r\n", 9), QByteArray("+OK\r\nSubject: \0\r\n.\r\n", 21) }) {
        QString error;
        EXPECT_FALSE(readInPieces(stream, stream.size(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
