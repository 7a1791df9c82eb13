// GLib's headers use "signals" as a member name: include them before any Qt header.
#include <gmime/gmime.h>

#include "pop3/HeaderDecoding.h"

#include "pop3/EncodedWordMend.h"
#include "pop3/PlainText.h"

#include <QList>

#include <algorithm>
#include <memory>

namespace pop3 {

namespace {

void initGMime()
{
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    Q_UNUSED(initialised)
}

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct ParserOptionsFree
{
    void operator()(GMimeParserOptions *options) const { g_mime_parser_options_free(options); }
};

// Raw 8-bit headers are read as UTF-8 when they are valid UTF-8, else as Windows-1252.
std::unique_ptr<GMimeParserOptions, ParserOptionsFree> parserOptions()
{
    static const char *fallbackCharsets[] = { "UTF-8", "windows-1252", nullptr };
    std::unique_ptr<GMimeParserOptions, ParserOptionsFree> options(g_mime_parser_options_new());
    g_mime_parser_options_set_fallback_charsets(options.get(), fallbackCharsets);
    return options;
}

QString shown(const char *utf8)
{
    return harmlessText(QString::fromUtf8(utf8));
}

// One field of a header, its lines unfolded.
struct Field
{
    QByteArray name;
    QByteArray value;
};

// Printable characters other than the colon, as a field name is made of.
bool isFieldName(const QByteArray &name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > ' ' && c < 127 && c != ':';
    });
}

// The fields of a header up to its first empty line. A line that starts with a space or a tab
// continues the field before it (the line break goes, the white space stays); a line that names
// no field is passed over with its continuations. Only two fields are wanted, so the header is
// split here rather than built into a whole message, which costs ten times as much.
QList<Field> fieldsOf(const QByteArray &header)
{
    QList<Field> fields;
    bool inField = false;
    for (QByteArray line : header.split('\n')) {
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
        const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).trimmed();
        inField = isFieldName(name);
        if (inField)
            fields.append({ name, line.mid(colon + 1) });
    }
    return fields;
}

bool named(const Field &field, const char *name)
{
    return field.name.compare(name, Qt::CaseInsensitive) == 0;
}

// The first mailbox of an address list, looking into groups.
InternetAddress *firstMailbox(InternetAddressList *list)
{
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            return address;
        if (InternetAddress *member
            = firstMailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address))))
            return member;
    }
    return nullptr;
}

// The address between the last angle brackets of a raw From value; empty when there is none.
QByteArray lastBracketedAddress(const QByteArray &value)
{
    const qsizetype close = value.lastIndexOf('>');
    const qsizetype open = close < 0 ? -1 : value.lastIndexOf('<', close);
    return open < 0 ? QByteArray() : value.mid(open + 1, close - open - 1).trimmed();
}

// The first mailbox of the From fields, read in order. An encoded word that GMime could not
// decode ("=?UTF-8?Q?<b>Boss</b>?=") stays in the name, or part of it, and may have taken part
// of the address with it: the sender is then shown by the address in angle brackets alone.
void decodeSender(const QList<Field> &fields, GMimeParserOptions *options, DecodedHeader &decoded)
{
    for (const Field &field : fields) {
        if (!named(field, "From"))
            continue;
        const GObjectPtr<InternetAddressList> addresses(
            internet_address_list_parse(options, field.value.constData()));
        if (InternetAddress *from = firstMailbox(addresses.get())) {
            decoded.fromName = shown(internet_address_get_name(from));
            decoded.fromAddress
                = shown(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(from)));
            const QByteArray bracketed = lastBracketedAddress(field.value);
            if (decoded.fromName.contains(u"=?") && !bracketed.isEmpty()) {
                decoded.fromName.clear();
                decoded.fromAddress = shown(bracketed.constData());
            }
            return;
        }
    }
}

// The last Subject field, as mail readers show it.
void decodeSubject(const QList<Field> &fields, GMimeParserOptions *options, DecodedHeader &decoded)
{
    const auto subject = std::find_if(
        fields.rbegin(), fields.rend(), [](const Field &field) { return named(field, "Subject"); });
    if (subject == fields.rend())
        return;
    char *text = g_mime_utils_header_decode_text(options, subject->value.trimmed().constData());
    decoded.subject = shown(text);
    g_free(text);
}

} // namespace

} // namespace pop3

void tarvemo_decode_header(const QByteArray &raw, pop3::DecodedHeader &decoded)
{
    using namespace pop3;
    decoded = {};
    initGMime();
    const QList<Field> fields = fieldsOf(mendEncodedWords(raw));
    const auto options = parserOptions();
    decodeSender(fields, options.get(), decoded);
    decodeSubject(fields, options.get(), decoded);
}
