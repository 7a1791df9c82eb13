#pragma once

#include <QString>

#include <memory>

struct sf_private_tag;

// Makes any sound file that the audio file library decodes playable by the event-sound
// library, which itself reads only 8- and 16-bit PCM WAV. Such files are played as they are;
// any other (24- or 32-bit PCM, floating point, ADPCM, mu-law, A-law, GSM...) is converted once
// to 16-bit PCM WAV in a private cache folder, keyed by the file's path, size and modification
// time, and the copy is played. The library is loaded with the first file.
class PlayableSounds
{
public:
    explicit PlayableSounds(QString cacheFolder);
    ~PlayableSounds();
    PlayableSounds(const PlayableSounds &) = delete;
    PlayableSounds &operator=(const PlayableSounds &) = delete;

    // The file to hand to the player; empty when the file cannot be read as sound.
    QString playable(const QString &path);

    // The per-user cache folder for converted sounds, in the session's runtime folder.
    static QString defaultCacheFolder();

private:
    struct Library;
    QString cacheEntry(const QString &path) const;
    bool convert(
        sf_private_tag *source, int channels, int rate, const QString &path, const QString &entry);
    bool makeCacheFolder() const;
    void removeOlderEntries(const QString &path, const QString &entry) const;

    QString m_cacheFolder;
    std::unique_ptr<Library> m_library;
};
