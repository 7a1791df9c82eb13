#include "pop3/HeaderHolder.h"

#include "pop3/HeaderDecoding.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>

namespace pop3 {

namespace {

Q_LOGGING_CATEGORY(lcHeader, "tarvemo.header", QtWarningMsg)

using Decoder = void (*)(const QByteArray &, DecodedHeader &);

// GMime and the GLib object libraries it brings are loaded with the first header, so that a
// program with no mail to show never carries them. The module sits beside the program, or in
// the build tree for the tests.
Decoder loadDecoder()
{
    QStringList folders { QStringLiteral(TARVEMO_MODULE_DIR) };
    if (QCoreApplication::instance())
        folders.prepend(QCoreApplication::applicationDirPath());
    for (const QString &folder : folders) {
        QLibrary module(folder + QStringLiteral("/tarvemo_headers"));
        if (const auto decoder = reinterpret_cast<Decoder>(module.resolve("tarvemo_decode_header")))
            return decoder;
    }
    qCWarning(lcHeader) << "the header decoding module was not found in" << folders
                        << "; senders and subjects stay empty";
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
