#include "platform/Sound.h"

#include <QFileInfo>

#include <canberra.h>

namespace {
constexpr uint32_t soundId = 1;
}

CanberraSound::~CanberraSound()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void CanberraSound::play(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return;
    if (!m_context && ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        return;
    }
    ca_context_cancel(m_context, soundId);
    ca_context_play(m_context, soundId, CA_PROP_MEDIA_FILENAME, QFile::encodeName(path).constData(),
                    CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}
