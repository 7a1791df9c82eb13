#pragma once

#include <QString>

#include <memory>

// Asynchronous sound playback: a call returns at once, the sound plays on its own.
// Missing or unreadable files, files that are not sound, and a missing, failing or frozen
// sound server play nothing and report nothing.
class Sound
{
public:
    virtual ~Sound() = default;
    // Plays a file and cuts off every sound still playing.
    virtual void play(const QString &path) = 0;
    // Plays a file over what is playing, cutting off only an earlier sound played alongside.
    virtual void playAlongside(const QString &path) = 0;
};

// Plays through the desktop's event-sound library from one worker thread, which is started,
// and loads the sound libraries, with the first sound. Nothing that may wait on the sound
// server runs on the calling thread, and destruction never waits on a frozen server.
class CanberraSound final : public Sound
{
public:
    CanberraSound();
    ~CanberraSound() override;
    CanberraSound(const CanberraSound &) = delete;
    CanberraSound &operator=(const CanberraSound &) = delete;

    void play(const QString &path) override;
    void playAlongside(const QString &path) override;

private:
    struct Worker;
    void ask(const QString &path, bool cutsOff);

    std::shared_ptr<Worker> m_worker;
};
