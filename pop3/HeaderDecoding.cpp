// GLib's headers use "signals" as a member name: include them before any Qt header.
#include <gmime/gmime.h>

#include "pop3/HeaderDecoding.h"

#include "pop3/EncodedWordMend.h"
#include "pop3/PlainText.h"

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

GObjectPtr<GMimeMessage> parseMessage(QByteArray header)
{
    // The header alone is a message without a body once a blank line closes it.
    header.append("\r\n\r\n");
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(header.constData(), header.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return GObjectPtr<GMimeMessage>(
        g_mime_parser_construct_message(parser.get(), parserOptions().get()));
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

} // namespace

} // namespace pop3

void tarvemo_decode_header(const QByteArray &raw, pop3::DecodedHeader &decoded)
{
    using namespace pop3;
    decoded = {};
    initGMime();
    const GObjectPtr<GMimeMessage> message = parseMessage(mendEncodedWords(raw));
    if (!message)
        return;
    if (InternetAddress *from = firstMailbox(g_mime_message_get_from(message.get()))) {
        decoded.fromName = shown(internet_address_get_name(from));
        decoded.fromAddress
            = shown(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(from)));
    }
    decoded.subject = shown(g_mime_message_get_subject(message.get()));
}
