#include "platform/sound/Sound.h"

#include "platform/sound/PlayableSounds.h"

#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

Q_LOGGING_CATEGORY(lcSound, "tarvemo.sound", QtWarningMsg)

namespace {

using Clock = std::chrono::steady_clock;

// The sound that cuts off the others, and the one played alongside it.
constexpr uint32_t cuttingId = 1;
constexpr uint32_t alongsideId = 2;

// A sound asked for while the worker waited on a frozen server is stale by the time the
// server answers again: it is dropped rather than heard long after its event.
constexpr auto staleAfter = std::chrono::seconds(5);

// How long destruction lets the worker close its connection to the sound server.
constexpr auto shutdownGrace = std::chrono::milliseconds(300);

struct Request
{
    QString path;
    bool cutsOff = true;
    Clock::time_point asked;
};

} // namespace

// The event-sound library and the audio libraries behind it are loaded with the first sound:
// a program that never has mail to announce never carries them.
struct Canberra
{
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_strerror) error = nullptr;

    Canberra()
    {
        QLibrary library(QStringLiteral("canberra"), 0);
        create = reinterpret_cast<decltype(create)>(library.resolve("ca_context_create"));
        destroy = reinterpret_cast<decltype(destroy)>(library.resolve("ca_context_destroy"));
        cancel = reinterpret_cast<decltype(cancel)>(library.resolve("ca_context_cancel"));
        play = reinterpret_cast<decltype(play)>(library.resolve("ca_context_play"));
        error = reinterpret_cast<decltype(error)>(library.resolve("ca_strerror"));
    }

    bool loaded() const { return create && destroy && cancel && play && error; }
};

// The sound thread. Requests wait in a short queue: a sound that cuts off the others also
// replaces every request still waiting, and a sound played alongside replaces an earlier one
// still waiting. The state is shared with the thread, which may outlive its owner when the
// sound server is frozen at shutdown; the process then ends without waiting for it.
struct CanberraSound::Worker
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Request> waiting;
    bool stopping = false;
    bool stopped = false;

    // Touched by the sound thread alone.
    std::unique_ptr<Canberra> library;
    ca_context *context = nullptr;
    PlayableSounds sounds { PlayableSounds::defaultCacheFolder() };

    void ask(Request request)
    {
        {
            const std::lock_guard lock(mutex);
            std::erase_if(
                waiting, [&](const Request &queued) { return request.cutsOff || !queued.cutsOff; });
            waiting.push_back(std::move(request));
        }
        changed.notify_one();
    }

    void run()
    {
        while (std::optional<Request> request = next())
            playNow(*request);
        closeContext();
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
    }

    // Waits for the next request; none when stopping.
    std::optional<Request> next()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping)
            return std::nullopt;
        Request request = std::move(waiting.front());
        waiting.pop_front();
        return request;
    }

    // Asks the thread to end and gives it a moment to close its connection.
    void stop()
    {
        std::unique_lock lock(mutex);
        stopping = true;
        changed.notify_all();
        if (!changed.wait_for(lock, shutdownGrace, [this] { return stopped; }))
            qCDebug(lcSound) << "the sound server does not answer; not waiting for it";
    }

    void playNow(const Request &request)
    {
        if (Clock::now() - request.asked > staleAfter) {
            qCDebug(lcSound) << "dropped, asked for too long ago:" << request.path;
            return;
        }
        const QString playable = sounds.playable(request.path);
        if (playable.isEmpty())
            return;
        if (!openContext()) {
            qCDebug(lcSound) << "not played, no event-sound context:" << request.path;
            return;
        }
        const uint32_t id = request.cutsOff ? cuttingId : alongsideId;
        if (request.cutsOff)
            library->cancel(context, cuttingId);
        library->cancel(context, alongsideId);
        const int result = library->play(context, id, CA_PROP_MEDIA_FILENAME,
            QFile::encodeName(playable).constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "never",
            nullptr);
        qCDebug(lcSound) << (request.cutsOff ? "played" : "played alongside") << request.path
                         << "result:" << library->error(result);
        // A failed connection is not reused: the next sound connects afresh.
        if (result != CA_SUCCESS && result != CA_ERROR_NOTSUPPORTED && result != CA_ERROR_CORRUPT)
            closeContext();
    }

    bool openContext()
    {
        if (context)
            return true;
        if (!library) {
            library = std::make_unique<Canberra>();
            // Said once: the program runs on silently.
            if (!library->loaded())
                qCWarning(lcSound) << "no sound: the event-sound library libcanberra is missing";
        }
        if (!library->loaded())
            return false;
        if (library->create(&context) != CA_SUCCESS)
            context = nullptr;
        return context != nullptr;
    }

    void closeContext()
    {
        if (context)
            library->destroy(std::exchange(context, nullptr));
    }
};

CanberraSound::CanberraSound() = default;

CanberraSound::~CanberraSound()
{
    if (m_worker)
        m_worker->stop();
}

void CanberraSound::play(const QString &path)
{
    ask(path, true);
}

void CanberraSound::playAlongside(const QString &path)
{
    ask(path, false);
}

void CanberraSound::ask(const QString &path, bool cutsOff)
{
    if (!m_worker) {
        m_worker = std::make_shared<Worker>();
        std::thread([worker = m_worker] { worker->run(); }).detach();
    }
    m_worker->ask({ path, cutsOff, Clock::now() });
}
