/*
 * Checks that HeaderHolder takes the sender's display name, the sender's address and the subject
 * out of raw header bytes. It decodes encoded words and raw 8-bit text and keeps only one line of
 * harmless text. A table of headers drives setHeader and compares the three accessors. Two tests
 * show that clear and a second setHeader leave no stale field, and two tests call harmlessText
 * directly.
 */
#include "mail/HeaderHolder.h"
#include "mail/PlainText.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// One row: the raw header and the three values expected after setHeader.
struct HeaderCase
{
    const char *name;
    QByteArray header;
    // Empty when the chosen mailbox has no display name. The comment after a bare address counts
    // as its name.
    QString fromName;
    // The first mailbox of the first From field that holds one. Group syntax, <> and words with no
    // @ are passed over.
    QString fromAddress;
    // Taken from the last Subject field before the first empty line, so the body's fields are
    // never read.
    QString subject;
};

void PrintTo(const HeaderCase &headerCase, std::ostream *out)
{
    *out << headerCase.name;
}

class HeaderHolderTable : public ::testing::TestWithParam<HeaderCase>
{
};

// Each row starts from a fresh holder, so these rows cover only a single setHeader.
TEST_P(HeaderHolderTable, DecodesSenderAndSubject)
{
    const HeaderCase &expected = GetParam();
    mail::HeaderHolder holder;
    holder.setHeader(expected.header);
    EXPECT_EQ(holder.fromName(), expected.fromName);
    EXPECT_EQ(holder.fromAddress(), expected.fromAddress);
    EXPECT_EQ(holder.subject(), expected.subject);
}

// Rules the expected values show: whitespace between adjacent encoded words is dropped, while text
// between them keeps its spaces. A character split across two B words is joined before decoding.
// Words in different charsets are decoded apart. Raw 8-bit is read word by word, as UTF-8 when
// valid and otherwise as windows-1252. CR and LF each become a space, so =0D=0A gives two. Folded
// lines keep their inner spaces and lose the outer ones.
INSTANTIATE_TEST_SUITE_P(Headers, HeaderHolderTable,
    ::testing::Values(
        HeaderCase { "plain", "From: Anna Berg <anna@example.org>\r\nSubject: Lunch\r\n",
            u"Anna Berg"_qs, u"anna@example.org"_qs, u"Lunch"_qs },
        HeaderCase { "q_latin1",
            "From: =?ISO-8859-1?Q?Ren=E9_L=F6we?= <rene@example.org>\r\n"
            "Subject: =?iso-8859-1?q?Caf=E9_=E0_midi?=\r\n",
            u"René Löwe"_qs, u"rene@example.org"_qs, u"Café à midi"_qs },
        HeaderCase { "b_utf8",
            "From: =?UTF-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@example.org>\r\n"
            "Subject: =?utf-8?b?5pel5pys6Kqe?=\r\n",
            u"Иван Петров"_qs, u"ivan@example.org"_qs, u"日本語"_qs },
        HeaderCase { "koi8r_and_cp1252_words",
            "From: =?KOI8-R?B?8NLJ18XU?= <p@example.org>\r\n"
            "Subject: =?windows-1252?Q?=80_5?= =?ISO-8859-15?Q?=A4?=\r\n",
            u"Привет"_qs, u"p@example.org"_qs, u"€ 5€"_qs },
        HeaderCase { "adjacent_padded_b_words",
            "From: sender@example.org\r\n"
            "Subject: =?UTF-8?B?RsO8bmY=?= =?UTF-8?B?IFplaWxlbg==?=\r\n",
            QString(), u"sender@example.org"_qs, u"Fünf Zeilen"_qs },
        HeaderCase { "adjacent_words_folded_in_name",
            "From: =?utf-8?B?QsOk?=\r\n =?UTF-8?B?cmJlbA==?= <b@example.org>\r\nSubject: x\r\n",
            u"Bärbel"_qs, u"b@example.org"_qs, u"x"_qs },
        HeaderCase { "unpadded_base64", "From: a@example.org\r\nSubject: =?UTF-8?B?RsO8bmY?=\r\n",
            QString(), u"a@example.org"_qs, u"Fünf"_qs },
        HeaderCase { "split_multibyte_character",
            "From: a@example.org\r\nSubject: =?UTF-8?B?RsM=?= =?UTF-8?B?vG5m?=\r\n", QString(),
            u"a@example.org"_qs, u"Fünf"_qs },
        HeaderCase { "words_kept_apart_from_text",
            "From: a@example.org\r\nSubject: =?UTF-8?B?RsO8bmY=?= und =?UTF-8?B?endlaQ==?=\r\n",
            QString(), u"a@example.org"_qs, u"Fünf und zwei"_qs },
        HeaderCase { "adjacent_q_words",
            "From: a@example.org\r\nSubject: =?UTF-8?Q?F=C3=BCnf?= =?UTF-8?Q?_Zeilen?=\r\n",
            QString(), u"a@example.org"_qs, u"Fünf Zeilen"_qs },
        HeaderCase { "adjacent_words_of_two_charsets_read_apart",
            "From: a@example.org\r\nSubject: =?UTF-8?B?RsO8bmY=?= =?ISO-8859-1?B?/A==?=\r\n",
            QString(), u"a@example.org"_qs, u"Fünfü"_qs },
        HeaderCase { "what_only_looks_like_an_encoded_word_stays",
            "From: a@example.org\r\nSubject: raw \xe9 bytes =?bogus =?UTF-8?X?abc?=\r\n", QString(),
            u"a@example.org"_qs, u"raw é bytes =?bogus =?UTF-8?X?abc?="_qs },
        HeaderCase { "unknown_charset_language_and_spaces_in_a_word",
            "From: a@example.org\r\nSubject: =?x-unknown?Q?caf=C3=A9?= "
            "=?UTF-8*fr?Q?=C3=A9t=C3=A9?= =?UTF-8?Q?en hiver?=\r\n",
            QString(), u"a@example.org"_qs, u"caféétéen hiver"_qs },
        HeaderCase { "raw_8bit_read_word_by_word",
            "From: a@example.org\r\nSubject: caf\xe9 \xc3\xa9t\xc3\xa9\r\n", QString(),
            u"a@example.org"_qs, u"café été"_qs },
        HeaderCase { "raw_utf8",
            "From: J\xc3\xb6rg <j@example.org>\r\nSubject: Gr\xc3\xbc\xc3\x9f"
            "e\r\n",
            u"Jörg"_qs, u"j@example.org"_qs, u"Grüße"_qs },
        HeaderCase { "raw_windows_1252",
            "From: J\xf6rg <j@example.org>\r\nSubject: \x80 100 \x96 d\xe9j\xe0\r\n", u"Jörg"_qs,
            u"j@example.org"_qs, u"€ 100 – déjà"_qs },
        HeaderCase { "missing_from", "Subject: Only a subject\r\n", QString(), QString(),
            u"Only a subject"_qs },
        HeaderCase { "from_without_display_name_and_empty_subject",
            "From: solo@example.org\r\nSubject: \r\n", QString(), u"solo@example.org"_qs,
            QString() },
        HeaderCase { "first_of_several_and_lf_line_ends",
            "To: me@example.org\nFrom: First <first@example.org>, Second "
            "<second@example.org>\nSubject: s\n",
            u"First"_qs, u"first@example.org"_qs, u"s"_qs },
        HeaderCase { "encoded_line_breaks_and_controls",
            "From: =?UTF-8?Q?Eve=0D=0AX-Evil=3A_1?= <eve@example.org>\r\n"
            "Subject: =?UTF-8?Q?Line=0Aone=09tab=C2=85nel=1Besc=7Fdel?=\r\n",
            u"Eve  X-Evil: 1"_qs, u"eve@example.org"_qs, u"Line one tab nel esc del"_qs },
        HeaderCase { "folded_subject_and_names_in_any_case",
            "from : Anna <anna@example.org>\r\nSUBJECT:   spaced  \r\n\tfolded   more \r\n",
            u"Anna"_qs, u"anna@example.org"_qs, u"spaced   folded   more"_qs },
        HeaderCase { "first_sender_with_a_mailbox_and_last_subject",
            "From: undisclosed:;\r\nSubject: one\r\nFrom: B <b@example.org>\r\n"
            "From: C <c@example.org>\r\nSubject: two\r\n",
            u"B"_qs, u"b@example.org"_qs, u"two"_qs },
        HeaderCase { "lines_that_name_no_field_and_their_continuations_are_passed_over",
            "From a@example.org Mon Jan 1 09:00:00 2024\r\n garbage line\r\nFr om: x@y\r\n"
            ":anonymous\r\nSubject: s\r\nFrom: z@example.org\r\n",
            QString(), u"z@example.org"_qs, u"s"_qs },
        HeaderCase { "nothing_after_the_first_empty_line",
            "From: a@example.org\r\n\r\nFrom: b@example.org\r\nSubject: body\r\n", QString(),
            u"a@example.org"_qs, QString() },
        HeaderCase { "quoted_name_with_a_comma_and_an_encoded_word",
            "From: \"Berg, =?UTF-8?Q?Ren=C3=A9e?=\" <renee@example.org>\r\n", u"Berg, Renée"_qs,
            u"renee@example.org"_qs, QString() },
        HeaderCase { "unquoted_comma_in_the_name", "From: Berg, Anna <anna@example.org>\r\n",
            u"Berg, Anna"_qs, u"anna@example.org"_qs, QString() },
        HeaderCase { "address_named_by_a_comment", "From: anna@example.org (Anna Berg)\r\n",
            u"Anna Berg"_qs, u"anna@example.org"_qs, QString() },
        HeaderCase { "source_route_and_spaces_in_brackets",
            "From: Anna <@relay.example:anna @ example.org>\r\n", u"Anna"_qs,
            u"anna@example.org"_qs, QString() },
        HeaderCase { "group_members_and_words_that_are_no_address_passed_over",
            "From: team: Anna Berg, <>, b@example.org;\r\n", QString(), u"b@example.org"_qs,
            QString() },
        HeaderCase { "utf8_address", "From: J\xc3\xb6rg <j\xc3\xb6rg@example.org>\r\n", u"Jörg"_qs,
            u"jörg@example.org"_qs, QString() },
        HeaderCase { "bidirectional_overrides",
            "From: =?UTF-8?B?4oCuZXZpbOKArA==?= <e@example.org>\r\n"
            "Subject: =?UTF-8?B?ZmFjdHVyZeKBpmV4ZeKBqS5wZGbigKhuZXh0?=\r\n",
            u"evil"_qs, u"e@example.org"_qs, u"factureexe.pdf next"_qs }),
    [](const ::testing::TestParamInfo<HeaderCase> &param) {
        // Row names become test names, so each one must be unique and made only of letters, digits
        // and underscores.
        return std::string(param.param.name);
    });

// After clear every accessor is empty, not the last header's values.
TEST(HeaderHolder, ClearForgetsTheLastHeader)
{
    mail::HeaderHolder holder;
    holder.setHeader("From: Anna <anna@example.org>\r\nSubject: Lunch\r\n");
    holder.clear();
    EXPECT_TRUE(holder.fromName().isEmpty());
    EXPECT_TRUE(holder.fromAddress().isEmpty());
    EXPECT_TRUE(holder.subject().isEmpty());
}

// The second header has no name and no subject. Both must come back empty rather than keep the
// first header's values.
TEST(HeaderHolder, NewHeaderReplacesEveryField)
{
    mail::HeaderHolder holder;
    holder.setHeader("From: Anna <anna@example.org>\r\nSubject: Lunch\r\n");
    holder.setHeader("From: bob@example.org\r\n");
    EXPECT_EQ(holder.fromName(), QString());
    EXPECT_EQ(holder.fromAddress(), u"bob@example.org"_qs);
    EXPECT_EQ(holder.subject(), QString());
}

TEST(PlainText, TurnsLineBreaksAndControlsIntoSpacesAndDropsDirectionChanges)
{
    // Mixes CR, LF, tab, NUL, ESC, DEL, NEL and the line and paragraph separators with the
    // bidirectional embeddings, overrides and isolates U+202A–U+202E and U+2066–U+2069.
    const QString text = u"a\r\nb\tc"_qs + QChar(u'\0')
        + u"d\x1b"
          "e\x7f"
          "f\x85g\u2028h\u2029i"_qs
        + u"\u202aj\u202bk\u202cl\u202dm\u202en\u2066o\u2067p\u2068q\u2069r"_qs;
    // Each control or separator becomes one space, so CR LF gives "a  b". Direction characters
    // vanish without a space, which gives "ijklmnopqr".
    EXPECT_EQ(mail::harmlessText(text), u"a  b c d e f g h ijklmnopqr"_qs);
}

TEST(PlainText, KeepsOrdinaryTextWhole)
{
    // Punctuation, CJK, an emoji made of a surrogate pair, and markup characters all pass
    // unchanged. harmlessText does no HTML escaping.
    const QString text = u"Réunion « budget » — 日本語 😀 x<b>&amp;"_qs;
    EXPECT_EQ(mail::harmlessText(text), text);
}

} // namespace
