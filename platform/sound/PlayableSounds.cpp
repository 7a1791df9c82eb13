/*
 * Picks the file the event-sound player gets. A WAV in 8- or 16-bit PCM is returned as it is; any
 * other format libsndfile opens is converted to a 16-bit PCM WAV in the cache folder. libsndfile
 * is resolved at run time on the first cache miss. Cache names join a hash of the absolute path
 * with the size and modification time, so an edited file misses the cache, and its older copy is
 * removed once the new one is written.
 */
#include "platform/sound/PlayableSounds.h"

#include "platform/files/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <sndfile.h>

#include <algorithm>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcSound)

namespace {

// Samples converted per step, whatever the number of channels: memory stays bounded.
constexpr sf_count_t samplesPerStep = 16384;

// Any endianness but forced big passes; a 24-bit WAV, for example, fails on the subtype and is
// converted.
bool playsAsIs(const SF_INFO &info)
{
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV
        && (info.format & SF_FORMAT_ENDMASK) != SF_ENDIAN_BIG
        && (subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_U8);
}

} // namespace

// The audio file library is already a dependency of the sound server's client library, so
// loading it with the first sound adds next to nothing.
struct PlayableSounds::Library
{
    decltype(&sf_open) open = nullptr;
    decltype(&sf_open_fd) openDescriptor = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_command) command = nullptr;
    decltype(&sf_readf_float) read = nullptr;
    decltype(&sf_writef_float) write = nullptr;
    decltype(&sf_strerror) error = nullptr;

    Library()
    {
        // Major version 1. Destroying a QLibrary does not unload the library, so the resolved
        // pointers stay valid.
        QLibrary library(QStringLiteral("sndfile"), 1);
        open = reinterpret_cast<decltype(open)>(library.resolve("sf_open"));
        openDescriptor = reinterpret_cast<decltype(openDescriptor)>(library.resolve("sf_open_fd"));
        close = reinterpret_cast<decltype(close)>(library.resolve("sf_close"));
        command = reinterpret_cast<decltype(command)>(library.resolve("sf_command"));
        read = reinterpret_cast<decltype(read)>(library.resolve("sf_readf_float"));
        write = reinterpret_cast<decltype(write)>(library.resolve("sf_writef_float"));
        error = reinterpret_cast<decltype(error)>(library.resolve("sf_strerror"));
    }

    bool loaded() const
    {
        return open && openDescriptor && close && command && read && write && error;
    }
};

PlayableSounds::PlayableSounds(QString cacheFolder)
    : m_cacheFolder(std::move(cacheFolder))
{ }

PlayableSounds::~PlayableSounds() = default;

QString PlayableSounds::defaultCacheFolder()
{
    const QString folder = userRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/tarvemo-sounds");
}

QString PlayableSounds::playable(const QString &path)
{
    // The cache is checked before the library is loaded, so a copy made earlier is found without
    // loading libsndfile.
    const QString entry = cacheEntry(path);
    if (QFileInfo(entry).isFile())
        return entry;
    // The library object is made once; after a failed load, every later miss returns empty with
    // only a debug line.
    if (!m_library) {
        m_library = std::make_unique<Library>();
        // Said once: the program runs on silently.
        if (!m_library->loaded())
            qCWarning(lcSound) << "no sound: the audio file library libsndfile is missing";
    }
    if (!m_library->loaded()) {
        qCDebug(lcSound) << "not read, no audio file library:" << path;
        return {};
    }
    SF_INFO info {};
    SNDFILE *source = m_library->open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!source) {
        qCDebug(lcSound) << "not read as sound:" << path << m_library->error(nullptr);
        return {};
    }
    // Closes the source on every return below, the as-is case included.
    const auto closeSource = qScopeGuard([&] { m_library->close(source); });
    // No copy is kept for such files, so each call opens them again.
    if (playsAsIs(info))
        return path;
    if (!convert(source, info.channels, info.samplerate, path, entry))
        return {};
    qCDebug(lcSound) << "converted" << path << "to 16-bit PCM in" << entry;
    return entry;
}

QString PlayableSounds::cacheEntry(const QString &path) const
{
    // Only 32 hex digits of the SHA-256 are kept. A file with key K, 1024 bytes long and modified
    // at T ms, gives folder/K-1024-T.wav.
    const QFileInfo file(path);
    const QByteArray key = QCryptographicHash::hash(
        QFile::encodeName(file.absoluteFilePath()), QCryptographicHash::Sha256)
                               .toHex()
                               .left(32);
    return QStringLiteral("%1/%2-%3-%4.wav")
        .arg(m_cacheFolder, QString::fromLatin1(key))
        .arg(file.size())
        .arg(file.lastModified().toMSecsSinceEpoch());
}

bool PlayableSounds::convert(
    SNDFILE *source, int channels, int rate, const QString &path, const QString &entry)
{
    if (!makeCacheFolder()) {
        qCDebug(lcSound) << "cannot make the sound cache folder" << m_cacheFolder;
        return false;
    }
    // The copy is written whole or not at all, so a half-written copy is never played.
    PrivateFileWriter part(entry);
    if (!part.open()) {
        qCDebug(lcSound) << part.errorString();
        return false;
    }
    SF_INFO format {};
    format.samplerate = rate;
    format.channels = channels;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *target = m_library->openDescriptor(part.handle(), SFM_WRITE, &format, SF_FALSE);
    if (!target) {
        qCDebug(lcSound) << "cannot write a 16-bit copy:" << m_library->error(nullptr);
        return false;
    }
    // Samples travel as floating point, which the library scales to and from full scale for
    // every encoding; those beyond full scale are clipped instead of wrapping around.
    m_library->command(target, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Keeps the buffer near 16384 samples: 2 channels give 8192 frames, and more channels than
    // that still give one frame.
    const sf_count_t framesPerStep = std::max<sf_count_t>(1, samplesPerStep / channels);
    std::vector<float> samples(static_cast<size_t>(framesPerStep * channels));
    bool written = true;
    sf_count_t frames = 0;
    // Stops when a read returns no frames or a write falls short.
    while (written && (frames = m_library->read(source, samples.data(), framesPerStep)) > 0)
        written = m_library->write(target, samples.data(), frames) == frames;
    // The target is closed even after a failed write, and a failed close also fails the copy.
    written = m_library->close(target) == 0 && written;
    if (!written || !part.commit()) {
        qCDebug(lcSound) << "cannot write a 16-bit copy" << part.errorString();
        return false;
    }
    // Older copies go only once the new one is in place, so a failed conversion leaves the
    // previous copy.
    removeOlderEntries(path, entry);
    return true;
}

bool PlayableSounds::makeCacheFolder() const
{
    // An empty folder name fails at once. The folder is limited to its owner and checked with
    // isUserOwnedFolder before use.
    return !m_cacheFolder.isEmpty() && QDir().mkpath(m_cacheFolder)
        && QFile::setPermissions(
            m_cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && isUserOwnedFolder(m_cacheFolder);
}

// One copy per sound file: the copy of an earlier version of the same file goes.
void PlayableSounds::removeOlderEntries(const QString &path, const QString &entry) const
{
    const QString name = QFileInfo(entry).fileName();
    // The prefix is the key and its dash, K- from K-1024-T.wav. Hex digits hold no dash, so the
    // prefix matches only copies with the same key.
    const QString prefix = name.left(name.indexOf(u'-') + 1);
    const QDir folder(m_cacheFolder);
    // The new entry is kept; a failed removal is passed over silently.
    for (const QString &older : folder.entryList({ prefix + QStringLiteral("*.wav") }, QDir::Files))
        if (older != name && QFile::remove(folder.filePath(older)))
            qCDebug(lcSound) << "removed the copy of an earlier version of" << path;
}
