/*
 * Plays sound files through libcanberra, which is loaded by name at run time on the first sound.
 * Each new sound cancels the one playing under the same id before it starts.
 */
#include "platform/Sound.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <canberra.h>

namespace {

// Every sound shares this id, so cancelling it stops whatever the previous play started.
constexpr uint32_t soundId = 1;

} // namespace

// The sound library and the audio libraries behind it are loaded with the first sound: a
// program that never has mail to announce never carries them.
struct CanberraSound::Library
{
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play) play = nullptr;

    void load()
    {
        // The QLibrary destructor does not unload the library, so the resolved pointers stay
        // usable after this local object goes.
        QLibrary library(QStringLiteral("canberra"), 0);
        create = reinterpret_cast<decltype(create)>(library.resolve("ca_context_create"));
        destroy = reinterpret_cast<decltype(destroy)>(library.resolve("ca_context_destroy"));
        cancel = reinterpret_cast<decltype(cancel)>(library.resolve("ca_context_cancel"));
        play = reinterpret_cast<decltype(play)>(library.resolve("ca_context_play"));
    }

    bool loaded() const { return create && destroy && cancel && play; }
};

CanberraSound::CanberraSound() = default;

CanberraSound::~CanberraSound()
{
    if (m_context)
        m_library->destroy(m_context);
}

void CanberraSound::play(const QString &path)
{
    if (!QFileInfo(path).isFile() || !openContext())
        return;
    m_library->cancel(m_context, soundId);
    // Caching "never" keeps the sample out of the sound server's cache, so the file is read as it
    // is now.
    m_library->play(m_context, soundId, CA_PROP_MEDIA_FILENAME, QFile::encodeName(path).constData(),
        CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

bool CanberraSound::openContext()
{
    if (!m_context) {
        if (!m_library) {
            m_library = std::make_unique<Library>();
            m_library->load();
        }
        // A missing library or a failed create leaves the context null, so the next sound tries
        // create again. The library itself is loaded only once, whatever the outcome.
        if (!m_library->loaded() || m_library->create(&m_context) != CA_SUCCESS)
            m_context = nullptr;
    }
    return m_context != nullptr;
}
