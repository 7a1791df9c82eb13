/*
 * Checks the IMAP response parser against recorded server transcripts, against its limits on
 * literals, line length and SEARCH numbers, and checks the field accessors of Response. The parse
 * helper appends the bytes in slices and reads every complete response after each slice, until the
 * parser asks for more or fails. Each transcript must give the same responses and the same failure
 * flag for every slicing. Separate tests feed an endless line and very long SEARCH lines to show
 * that memory stays bounded.
 */
#include "imap/ResponseParser.h"

#include <gtest/gtest.h>

namespace {

using imap::Response;
using imap::ResponseParser;

// One parameter row: the expected responses are compared field by field, in order.
struct Transcript
{
    const char *name;
    QByteArray bytes; // what the server sent
    QList<Response> responses; // what the parser must give, in order
    // When true, the parser must report Failed right after the listed responses; when false,
    // reading must end waiting for more bytes.
    bool fails = false; // the stream must break after those responses
};

// Google Test prints this name for a failing row instead of dumping the whole struct.
void PrintTo(const Transcript &transcript, std::ostream *out)
{
    *out << transcript.name;
}

// Members are set in order: kind, tag, text, literals. The text keeps each literal's brace
// announcement in place, and the literal bytes go to the list.
Response untagged(const QByteArray &text, const QList<QByteArray> &literals = {})
{
    return { Response::Kind::Untagged, {}, text, literals };
}

Response tagged(const QByteArray &tag, const QByteArray &text)
{
    return { Response::Kind::Tagged, tag, text, {} };
}

Response continuation(const QByteArray &text)
{
    return { Response::Kind::Continuation, {}, text, {} };
}

// A SEARCH response keeps only its keyword as text. Its numbers go to the fifth member.
Response search(const QByteArray &keyword, const QList<quint32> &numbers)
{
    return { Response::Kind::Untagged, {}, keyword, {}, numbers };
}

// Feeds the bytes one at a time and then all at once: responses must not depend on how the
// network cut them.
QList<Response> parse(const QByteArray &bytes, qsizetype segment, bool &failed)
{
    ResponseParser parser;
    QList<Response> responses;
    failed = false;
    // Slicing stops at the first failure, so no bytes after the broken point reach the parser. The
    // last slice is shorter: 10 bytes in slices of 7 give 7 and then 3.
    for (qsizetype at = 0; at < bytes.size() && !failed; at += segment) {
        parser.append(QByteArrayView(bytes).sliced(at, std::min(segment, bytes.size() - at)));
        Response response;
        ResponseParser::Result result;
        // Drains every response the slice completed. One slice can complete several responses, or
        // none.
        while ((result = parser.read(response)) == ResponseParser::Result::Complete)
            responses.append(response);
        // Only the result that ended the drain counts, and it is either NeedMore or Failed.
        failed = result == ResponseParser::Result::Failed;
    }
    return responses;
}

class ParserTranscript : public ::testing::TestWithParam<Transcript>
{
};

TEST_P(ParserTranscript, GivesTheResponses)
{
    const Transcript &transcript = GetParam();
    // A segment of 1 cuts between CR and LF and inside literal counts. A segment of 7 cuts in the
    // middle of tokens. The whole size gives a single append.
    for (const qsizetype segment : { qsizetype(1), qsizetype(7), transcript.bytes.size() }) {
        bool failed = false;
        const QList<Response> responses = parse(transcript.bytes, segment, failed);
        // Stops this row before indexing past the shorter list.
        ASSERT_EQ(responses.size(), transcript.responses.size()) << "segment " << segment;
        for (qsizetype i = 0; i < responses.size(); ++i) {
            const Response &got = responses.at(i);
            const Response &expected = transcript.responses.at(i);
            EXPECT_EQ(got.kind, expected.kind) << i;
            EXPECT_EQ(got.tag, expected.tag) << i;
            EXPECT_EQ(got.text, expected.text) << i;
            EXPECT_EQ(got.literals, expected.literals) << i;
            EXPECT_EQ(got.numbers, expected.numbers) << i;
        }
        EXPECT_EQ(failed, transcript.fails) << "segment " << segment;
    }
}

// The literal carries CRLF pairs and a blank line that must not end the response. Its announced
// size comes from the header's own byte count.
const QByteArray Header = "From: =?UTF-8?Q?Ren=C3=A9?= <rene@example.org>\r\nSubject: Hi\r\n\r\n";

// Example from the SEARCH row: 0 and 4294967296 (too big for 32 bits) and x are dropped, 007
// becomes 7, and duplicates are dropped. That leaves {7, 9, 12, 4294967295} in ascending order.
INSTANTIATE_TEST_SUITE_P(Transcripts, ParserTranscript,
    ::testing::Values(
        Transcript { "greeting_and_tagged",
            "* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\nt1 OK done\r\n",
            { untagged("OK [CAPABILITY IMAP4rev1 IDLE] ready"), tagged("t1", "OK done") } },
        Transcript { "line_feed_alone_ends_a_line", "* 3 EXISTS\nt2 NO [ALERT] quota\n",
            { untagged("3 EXISTS"), tagged("t2", "NO [ALERT] quota") } },
        Transcript { "continuation_with_and_without_text", "+ idling\r\n+\r\n",
            { continuation("idling"), continuation("") } },
        Transcript { "literal_counted_in_bytes_holds_line_ends",
            "* 1 FETCH (UID 7 BODY[HEADER.FIELDS (FROM SUBJECT)] {"
                + QByteArray::number(Header.size()) + "}\r\n" + Header + ")\r\nt4 OK\r\n",
            { untagged("1 FETCH (UID 7 BODY[HEADER.FIELDS (FROM SUBJECT)] {"
                      + QByteArray::number(Header.size()) + "})",
                  { Header }),
                tagged("t4", "OK") } },
        Transcript { "literal_of_utf8_counted_in_bytes_not_characters",
            "* 1 FETCH (BODY[] {4}\r\n\xc3\xa9\xc3\xa9)\r\n",
            { untagged("1 FETCH (BODY[] {4})", { "\xc3\xa9\xc3\xa9" }) } },
        Transcript { "two_literals_and_an_empty_one", "* X {2}\r\nab {0}\r\n end\r\n",
            { untagged("X {2} {0} end", { "ab", "" }) } },
        Transcript { "literal_of_2_gib_refused_before_any_byte",
            "* 1 FETCH (BODY[] {2147483648}\r\n", {}, true },
        Transcript { "literal_just_over_the_cap", "* 1 FETCH (BODY[] {262145}\r\n", {}, true },
        Transcript { "negative_literal", "t1 OK fine\r\n* 1 FETCH (BODY[] {-5}\r\n",
            { tagged("t1", "OK fine") }, true },
        Transcript { "non_numeric_literal", "* 1 FETCH (BODY[] {abc}\r\n", {}, true },
        Transcript { "empty_literal_announcement", "* 1 FETCH (BODY[] {}\r\n", {}, true },
        Transcript { "nul_byte_outside_a_literal", QByteArray("* OK a\0b\r\n", 10), {}, true },
        Transcript { "line_without_tag", "justoneword\r\n", {}, true },
        // Human text cannot hold a literal: braces that end it are text.
        Transcript { "status_texts_ending_in_braces",
            "* OK [ALERT] hello {5}\r\n* BYE {2}\r\nt1 NO [UNAVAILABLE] try {later}\r\n"
            "* 3 EXISTS\r\n",
            { untagged("OK [ALERT] hello {5}"), untagged("BYE {2}"),
                tagged("t1", "NO [UNAVAILABLE] try {later}"), untagged("3 EXISTS") } },
        Transcript { "continuation_ending_in_braces", "+ go on {3}\r\nt2 OK\r\n",
            { continuation("go on {3}"), tagged("t2", "OK") } },
        Transcript { "search_numbers_valid_sorted_once",
            "* SEARCH 9 7 7 007 0 4294967296 12 x 4294967295\r\nt3 OK\r\n",
            { search("SEARCH", { 7, 9, 12, 4294967295U }), tagged("t3", "OK") } },
        Transcript { "search_in_lower_case_and_empty", "* search 5\n* SEARCH\r\n* SEARCH \r\n",
            { search("search", { 5 }), search("SEARCH", {}), search("SEARCH", {}) } },
        Transcript { "search_with_a_nul_byte", QByteArray("* SEARCH 1 2\0 3\r\n", 17), {}, true }));

// UID lists are read as they come: a line far past the line cap holds no more memory than its
// distinct numbers, and too many distinct ones break the stream.
TEST(ResponseParser, SearchNumbersBoundedByTheirCountNotTheLine)
{
    // Three times MaxSearchNumbers copies of one number must fold into a single entry rather than
    // count against the limit.
    QByteArray repeated
        = "* SEARCH" + QByteArray(" 5").repeated(3 * ResponseParser::MaxSearchNumbers);
    bool failed = false;
    // Slices of 64 KiB deliver the long line in pieces, as a network would.
    QList<Response> responses = parse(repeated + "\r\n", 64 * 1024, failed);
    EXPECT_FALSE(failed);
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses.front().numbers, QList<quint32> { 5 });

    QByteArray distinct = "* SEARCH";
    // UIDs 1 to MaxSearchNumbers + 1 are all distinct, which is one more than allowed. The whole
    // response is refused, so nothing is returned.
    for (quint32 uid = 1; uid <= ResponseParser::MaxSearchNumbers + 1; ++uid)
        distinct += ' ' + QByteArray::number(uid);
    responses = parse(distinct + "\r\n", 64 * 1024, failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(responses.isEmpty());
}

TEST(ResponseParser, EndlessLineFailsWithoutHoldingItAll)
{
    ResponseParser parser;
    const QByteArray chunk(64 * 1024, 'x');
    Response response;
    ResponseParser::Result result = ResponseParser::Result::NeedMore;
    qsizetype sent = 0;
    // Feeds 64 KiB of bytes with no line end until the parser fails. The limit of 8 ×
    // MaxLineLength still ends the loop if it never fails.
    for (; result == ResponseParser::Result::NeedMore && sent < 8 * ResponseParser::MaxLineLength;
         sent += chunk.size()) {
        parser.append(chunk);
        result = parser.read(response);
    }
    EXPECT_EQ(result, ResponseParser::Result::Failed);
    // sent already includes the chunk whose read failed. The bound allows failure within one chunk
    // past MaxLineLength, with one more chunk of slack.
    EXPECT_LE(sent, ResponseParser::MaxLineLength + 2 * chunk.size());
    // A failure must also leave a readable reason.
    EXPECT_FALSE(parser.error().isEmpty());
}

// keyword() skips a leading number ("42 EXISTS" gives EXISTS) and is upper-cased ("ok" gives OK).
// code() is the bracketed part, and humanText() is what follows it. number() is -1 when the text
// does not start with a number.
TEST(ResponseParser, FieldsOfStatusResponses)
{
    const Response alert = tagged("t3", "NO [ALERT] Mailbox over quota");
    EXPECT_EQ(alert.keyword(), "NO");
    EXPECT_EQ(alert.code(), "ALERT");
    EXPECT_EQ(alert.humanText(), "Mailbox over quota");
    const Response exists = untagged("42 EXISTS");
    EXPECT_EQ(exists.keyword(), "EXISTS");
    EXPECT_EQ(exists.number(), 42);
    const Response search = untagged("SEARCH 4 9 12");
    EXPECT_EQ(search.keyword(), "SEARCH");
    EXPECT_EQ(search.rest(), "4 9 12");
    EXPECT_EQ(search.number(), -1);
    const Response greeting = untagged("ok [CAPABILITY IMAP4rev1 IDLE] ready");
    EXPECT_EQ(greeting.keyword(), "OK");
    EXPECT_EQ(greeting.code(), "CAPABILITY IMAP4rev1 IDLE");
    EXPECT_EQ(greeting.humanText(), "ready");
}

} // namespace
