#pragma once

#include <QString>

#include <memory>

struct ca_context;

// Asynchronous WAV playback; a new sound cuts off the one playing.
// Missing files and a missing sound server play nothing and report nothing.
class Sound
{
public:
    virtual ~Sound() = default;
    virtual void play(const QString &path) = 0;
};

class CanberraSound final : public Sound
{
public:
    CanberraSound();
    ~CanberraSound() override;
    CanberraSound(const CanberraSound &) = delete;
    CanberraSound &operator=(const CanberraSound &) = delete;

    void play(const QString &path) override;

private:
    struct Library;
    bool openContext();

    std::unique_ptr<Library> m_library;
    ca_context *m_context = nullptr;
};
