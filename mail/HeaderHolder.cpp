/*
 * Keeps the sender and subject of one header: setHeader replaces all three strings from one
 * decodeHeader result, so nothing from an earlier header stays.
 */
#include "mail/HeaderHolder.h"

#include "mail/HeaderDecoding.h"

namespace mail {

void HeaderHolder::clear()
{
    m_fromName.clear();
    m_fromAddress.clear();
    m_subject.clear();
}

void HeaderHolder::setHeader(const QByteArray &raw)
{
    DecodedHeader decoded = decodeHeader(raw);
    m_fromName = std::move(decoded.fromName);
    m_fromAddress = std::move(decoded.fromAddress);
    m_subject = std::move(decoded.subject);
}

} // namespace mail
