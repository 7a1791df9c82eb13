#include "mail/HeaderDecoding.h"

#include "mail/EncodedWords.h"
#include "mail/PlainText.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace mail {

namespace {

// One field of a header, its lines unfolded.
struct Field
{
    QByteArray name;
    QByteArray value;
};

bool named(QByteArrayView name, const char *wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

// The From and Subject fields of a header up to its first empty line, the only ones shown. A
// line that starts with a space or a tab continues the field before it (the line break goes,
// the white space stays); the other fields, and lines that name no field, are passed over with
// their continuations. Read in place: a header comes with every check that finds mail.
QList<Field> fieldsOf(QByteArrayView header)
{
    QList<Field> fields;
    bool inField = false;
    while (!header.isEmpty()) {
        const qsizetype end = header.indexOf('\n');
        QByteArrayView line = end < 0 ? header : header.first(end);
        header = end < 0 ? QByteArrayView() : header.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line.front() == ' ' || line.front() == '\t') {
            if (inField)
                fields.back().value += line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = colon < 0 ? QByteArrayView() : line.first(colon).trimmed();
        inField = named(name, "From") || named(name, "Subject");
        if (inField)
            fields.append({ name.toByteArray(), line.sliced(colon + 1).toByteArray() });
    }
    return fields;
}

// One element of an address list (RFC 5322): a word, a quoted string, a comment, an address in
// angle brackets, a separator (",", ";" or the ":" that opens a group) or white space.
struct Token
{
    enum class Kind { Word, Quoted, Comment, Angle, Separator, Space };
    Kind kind;
    QByteArray text; // quoted strings and comments without their delimiters and escapes
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isSeparator(char c)
{
    return c == ',' || c == ';' || c == ':';
}

// A quoted string or a comment that starts at `at`, its backslash escapes undone; comments nest.
// An unclosed one runs to the end of the value.
Token delimitedAt(QByteArrayView value, qsizetype &at)
{
    const bool comment = value[at] == '(';
    const Token::Kind kind = comment ? Token::Kind::Comment : Token::Kind::Quoted;
    QByteArray text;
    int depth = 1;
    for (++at; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '\\' && at + 1 < value.size()) {
            text += value[++at];
            continue;
        }
        depth += comment && c == '(' ? 1 : 0;
        depth -= (comment && c == ')') || (!comment && c == '"') ? 1 : 0;
        if (depth == 0) {
            ++at;
            return { kind, text };
        }
        text += c;
    }
    return { kind, text };
}

Token tokenAt(QByteArrayView value, qsizetype &at)
{
    const char c = value[at];
    if (c == '"' || c == '(')
        return delimitedAt(value, at);
    qsizetype end = at + 1;
    Token::Kind kind = Token::Kind::Word;
    if (isSpace(c)) {
        kind = Token::Kind::Space;
        while (end < value.size() && isSpace(value[end]))
            ++end;
    } else if (c == '<') {
        kind = Token::Kind::Angle;
        end = value.indexOf('>', at);
        end = end < 0 ? value.size() : end + 1;
    } else if (isSeparator(c)) {
        kind = Token::Kind::Separator;
    } else {
        while (end < value.size() && !isSpace(value[end]) && !isSeparator(value[end])
            && value[end] != '"' && value[end] != '(' && value[end] != '<')
            ++end;
    }
    Token token { kind, value.sliced(at, end - at).toByteArray() };
    if (kind == Token::Kind::Angle)
        token.text = token.text.mid(1).chopped(token.text.endsWith('>') ? 1 : 0);
    at = end;
    return token;
}

QList<Token> tokensOf(QByteArrayView value)
{
    QList<Token> tokens;
    for (qsizetype at = 0; at < value.size();)
        tokens.append(tokenAt(value, at));
    return tokens;
}

struct Mailbox
{
    QByteArray name;
    QByteArray address;
};

QByteArray withoutSpace(QByteArray text)
{
    text.removeIf(isSpace);
    return text;
}

// The display name before an address in angle brackets: its words and quoted strings with the
// white space between them; comments are left out.
QByteArray phraseOf(QList<Token>::const_iterator begin, QList<Token>::const_iterator end)
{
    QByteArray phrase;
    QByteArray space;
    for (auto token = begin; token != end; ++token) {
        if (token->kind == Token::Kind::Space) {
            space = phrase.isEmpty() ? QByteArray() : token->text;
        } else if (token->kind == Token::Kind::Word || token->kind == Token::Kind::Quoted) {
            phrase += space + token->text;
            space.clear();
        }
    }
    return phrase;
}

bool isAtomCharacter(char c)
{
    static constexpr QByteArrayView others = "!#$%&'*+-/=?^_`{|}~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c & 0x80)
        || others.contains(c);
}

// Atoms joined by single dots, as the two halves of an address are made of: no dot at either
// end or beside another.
bool isDotAtom(QByteArrayView text)
{
    return !text.isEmpty() && !text.startsWith('.') && !text.endsWith('.') && !text.contains("..")
        && std::all_of(
            text.begin(), text.end(), [](char c) { return c == '.' || isAtomCharacter(c); });
}

bool isValidUtf8(QByteArrayView text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    utf8.decode(text);
    return !utf8.hasError();
}

// "local@domain", or a local part alone; the local part may be quoted and the domain a
// literal ("[192.0.2.1]"); UTF-8 is allowed in both.
bool isAddress(QByteArrayView address)
{
    const qsizetype at = address.lastIndexOf('@');
    const QByteArrayView local = at < 0 ? address : address.first(at);
    const QByteArrayView domain = at < 0 ? QByteArrayView() : address.sliced(at + 1);
    const bool quotedLocal = local.size() >= 2 && local.startsWith('"') && local.endsWith('"');
    const bool literalDomain = domain.startsWith('[') && domain.endsWith(']');
    return (quotedLocal || isDotAtom(local)) && (at < 0 || literalDomain || isDotAtom(domain))
        && isValidUtf8(address);
}

// "<@relay.example:anna@example.org>": a source route before the address is dropped.
QByteArray withoutRoute(QByteArray address)
{
    return address.startsWith('@') ? address.mid(address.lastIndexOf(':') + 1) : address;
}

// The mailbox the tokens between two separators stand for: "name <address>", or an address
// alone, named by a comment if it has one ("anna@example.org (Anna)"). The domain of an address
// may end with the dot of a fully qualified name.
std::optional<Mailbox> mailboxOf(const QList<Token> &tokens)
{
    const auto angle = std::find_if(tokens.cbegin(), tokens.cend(),
        [](const Token &token) { return token.kind == Token::Kind::Angle; });
    Mailbox mailbox;
    if (angle != tokens.cend()) {
        mailbox = { phraseOf(tokens.cbegin(), angle), withoutSpace(withoutRoute(angle->text)) };
    } else {
        for (const Token &token : tokens) {
            if (token.kind == Token::Kind::Word || token.kind == Token::Kind::Space)
                mailbox.address += token.text;
            else if (token.kind == Token::Kind::Quoted)
                mailbox.address += '"' + token.text + '"';
            else if (token.kind == Token::Kind::Comment)
                mailbox.name = token.text;
        }
        mailbox.address = mailbox.address.trimmed();
    }
    if (mailbox.address.endsWith('.') && mailbox.address.contains('@'))
        mailbox.address.chop(1);
    if (!isAddress(mailbox.address))
        return std::nullopt;
    return mailbox;
}

// Words that hold no "@" and no address in angle brackets: a display name, or a local address
// when nothing follows.
bool onlyWords(const QList<Token> &tokens)
{
    bool word = false;
    for (const Token &token : tokens) {
        if (token.kind == Token::Kind::Angle || token.text.contains('@'))
            return false;
        word = word || token.kind == Token::Kind::Word || token.kind == Token::Kind::Quoted;
    }
    return word;
}

// The first mailbox of an address list, looking into groups ("team: a@x, b@y;"); a group's
// name is no mailbox. A comma after words that make no mailbox belongs to a display name left
// unquoted ("Berg, Anna <anna@example.org>").
std::optional<Mailbox> firstMailbox(const QByteArray &value)
{
    QList<Token> candidate;
    for (const Token &token : tokensOf(value)) {
        if (token.kind != Token::Kind::Separator) {
            candidate.append(token);
            continue;
        }
        if (token.text == ":") {
            candidate.clear();
            continue;
        }
        const bool nameSoFar = token.text == "," && onlyWords(candidate);
        if (!nameSoFar)
            if (std::optional<Mailbox> mailbox = mailboxOf(candidate))
                return mailbox;
        if (nameSoFar)
            candidate.append({ Token::Kind::Word, token.text });
        else
            candidate.clear();
    }
    return mailboxOf(candidate);
}

// The address between the last angle brackets of a raw From value; empty when there is none.
QByteArray lastBracketedAddress(const QByteArray &value)
{
    const qsizetype close = value.lastIndexOf('>');
    const qsizetype open = close < 0 ? -1 : value.lastIndexOf('<', close);
    return open < 0 ? QByteArray() : value.mid(open + 1, close - open - 1).trimmed();
}

// The first mailbox of the From fields, read in order. A malformed encoded word
// ("=?UTF-8?Q?<b>Boss</b>?=") that stays in the name may have taken part of the address with
// it: the sender is then shown by the address in the last angle brackets alone.
void decodeSender(const QList<Field> &fields, DecodedHeader &decoded)
{
    for (const Field &field : fields) {
        if (!named(field.name, "From"))
            continue;
        if (const std::optional<Mailbox> from = firstMailbox(field.value)) {
            decoded.fromName = harmlessText(decodeEncodedWords(from->name).trimmed());
            decoded.fromAddress = harmlessText(decodeRawText(from->address));
            const QByteArray bracketed = lastBracketedAddress(field.value);
            if (decoded.fromName.contains(u"=?") && !bracketed.isEmpty()) {
                decoded.fromName.clear();
                decoded.fromAddress = harmlessText(decodeRawText(bracketed));
            }
            return;
        }
    }
}

// The last Subject field, as mail readers show it.
void decodeSubject(const QList<Field> &fields, DecodedHeader &decoded)
{
    const auto subject = std::find_if(fields.rbegin(), fields.rend(),
        [](const Field &field) { return named(field.name, "Subject"); });
    if (subject != fields.rend())
        decoded.subject = harmlessText(decodeEncodedWords(subject->value.trimmed()));
}

} // namespace

DecodedHeader decodeHeader(const QByteArray &raw)
{
    DecodedHeader decoded;
    const QList<Field> fields = fieldsOf(raw);
    decodeSender(fields, decoded);
    decodeSubject(fields, decoded);
    return decoded;
}

} // namespace mail
