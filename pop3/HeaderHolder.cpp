#include "pop3/HeaderHolder.h"

#include "pop3/HeaderDecoding.h"

#include <QLoggingCategory>

#include <dlfcn.h>

namespace pop3 {

namespace {

Q_LOGGING_CATEGORY(lcHeader, "tarvemo.header", QtWarningMsg)

using Decoder = void (*)(const QByteArray &, DecodedHeader &);

// GMime and the GLib object libraries it brings are loaded with the first header, so that a
// program with no mail to show never carries them. The dynamic loader finds the module through
// the run path of the program: its build folder, or its private library folder once installed
// (../lib/tarvemo). dlopen is called from the program's own code, since the run path that
// applies is the caller's (through QLibrary the caller would be Qt's library).
Decoder loadDecoder()
{
    static constexpr char moduleName[] = "libtarvemo_headers.so";
    void *module = dlopen(moduleName, RTLD_NOW | RTLD_LOCAL);
    if (const auto decoder
        = module ? reinterpret_cast<Decoder>(dlsym(module, "tarvemo_decode_header")) : nullptr)
        return decoder;
    qCWarning(lcHeader) << "the header decoding module" << moduleName
                        << "was not loaded:" << dlerror() << "; senders and subjects stay empty";
    return nullptr;
}

} // namespace

void HeaderHolder::clear()
{
    m_fromName.clear();
    m_fromAddress.clear();
    m_subject.clear();
}

void HeaderHolder::setHeader(const QByteArray &raw)
{
    clear();
    static const Decoder decode = loadDecoder();
    if (!decode)
        return;
    DecodedHeader decoded;
    decode(raw, decoded);
    m_fromName = std::move(decoded.fromName);
    m_fromAddress = std::move(decoded.fromAddress);
    m_subject = std::move(decoded.subject);
}

} // namespace pop3
