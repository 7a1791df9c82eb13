// The sound path against a real PulseAudio server whose null sink is recorded: every WAV
// encoding is heard for its whole length, the cut-off rules hold, unreadable files play
// nothing, the cache of converted copies is private and follows changes, and a frozen server
// never holds up the caller.
#include "platform/sound/Sound.h"
#include "platform/sound/PlayableSounds.h"
#include "support/PulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A sound has ended once this much silence follows it.
constexpr auto quietAfterSound = 700ms;
constexpr auto soundLimit = 30s;
// Where a heard sound may start early or end late against its file, in milliseconds: the
// first and last loud samples of a sine lie within a period of its ends, and lossy encodings
// smear them a little.
constexpr qint64 shorterBy = 40;
constexpr qint64 longerBy = 100;

// A WAV file of a 440 Hz tone at half of full scale, written by sox.
struct Tone
{
    const char *name;
    QStringList soxOptions;
    int rate = 44100;
    int channels = 1;
    qint64 lengthMs = 800;
};

void PrintTo(const Tone &tone, std::ostream *out)
{
    *out << tone.name;
}

class SoundTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<PulseServer>();
        started = server->start();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(started) << qPrintable(server->error());
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
            << "sox is not installed";
        recording = std::make_unique<SinkRecording>(folder.filePath(QStringLiteral("sink.raw")));
        ASSERT_TRUE(recording->start()) << "the null sink's monitor cannot be recorded";
    }

    // Writes a tone (or silence, at volume 0) with sox; its path.
    QString makeTone(const Tone &tone, const QString &name, double volume = 0.5)
    {
        const QString path = folder.filePath(name);
        QStringList arguments { QStringLiteral("-n"), QStringLiteral("-r"),
            QString::number(tone.rate), QStringLiteral("-c"), QString::number(tone.channels) };
        arguments << tone.soxOptions << path << QStringLiteral("synth")
                  << QString::number(tone.lengthMs / 1000.0) << QStringLiteral("sine")
                  << QStringLiteral("440") << QStringLiteral("vol") << QString::number(volume);
        QProcess sox;
        sox.start(QStringLiteral("sox"), arguments);
        EXPECT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0)
            << qPrintable(QString::fromLocal8Bit(sox.readAllStandardError()));
        return path;
    }

    QString makeTone(const Tone &tone)
    {
        return makeTone(tone, QString::fromLatin1(tone.name) + ".wav");
    }

    void expectHeardFor(qint64 lengthMs)
    {
        const std::optional<HeardSpan> span = recording->waitForSound(quietAfterSound, soundLimit);
        ASSERT_TRUE(span) << "nothing was heard";
        RecordProperty("heard_ms", static_cast<int>(span->length()));
        EXPECT_GE(span->length(), lengthMs - shorterBy);
        EXPECT_LE(span->length(), lengthMs + longerBy);
    }

    static inline std::unique_ptr<PulseServer> server;
    static inline bool started = false;
    QTemporaryDir folder;
    std::unique_ptr<SinkRecording> recording;
};

const QStringList plainHeader { QStringLiteral("-t"), QStringLiteral("wavpcm") };

class FormatTest : public SoundTest, public ::testing::WithParamInterface<Tone>
{
};

TEST_P(FormatTest, IsHeardForTheLengthOfTheFile)
{
    const QString path = makeTone(GetParam());
    CanberraSound sound;
    sound.play(path);
    expectHeardFor(GetParam().lengthMs);
}

QStringList bits(const char *count, const char *encoding)
{
    return { QStringLiteral("-b"), QString::fromLatin1(count), QStringLiteral("-e"),
        QString::fromLatin1(encoding) };
}

INSTANTIATE_TEST_SUITE_P(EveryEncoding, FormatTest,
    ::testing::Values(Tone { "pcm16", bits("16", "signed-integer") },
        Tone { "pcm16_stereo_48k", bits("16", "signed-integer"), 48000, 2 },
        Tone { "pcm8", bits("8", "unsigned-integer"), 22050 },
        Tone { "pcm24_extensible", bits("24", "signed-integer"), 48000, 2 },
        Tone { "pcm24_plain", plainHeader + bits("24", "signed-integer"), 48000 },
        Tone { "pcm32", bits("32", "signed-integer") },
        Tone { "float32", bits("32", "floating-point") },
        Tone { "float64", bits("64", "floating-point"), 96000 },
        Tone { "ima_adpcm", { QStringLiteral("-e"), QStringLiteral("ima-adpcm") }, 22050 },
        Tone { "ms_adpcm", { QStringLiteral("-e"), QStringLiteral("ms-adpcm") }, 22050 },
        Tone { "mu_law", { QStringLiteral("-e"), QStringLiteral("u-law") }, 8000 },
        Tone { "a_law", { QStringLiteral("-e"), QStringLiteral("a-law") }, 8000 },
        Tone { "gsm", { QStringLiteral("-e"), QStringLiteral("gsm-full-rate") }, 8000 },
        Tone { "pcm16_six_channels", bits("16", "signed-integer"), 48000, 6 },
        Tone { "pcm24_long", bits("24", "signed-integer"), 44100, 1, 2500 }),
    [](const ::testing::TestParamInfo<Tone> &tone) { return std::string(tone.param.name); });

// Debug lines of the sound category, gathered from whichever thread writes them.
class SoundLog
{
public:
    SoundLog()
    {
        instance = this;
        QLoggingCategory::setFilterRules(QStringLiteral("tarvemo.sound.debug=true"));
        previous = qInstallMessageHandler(&SoundLog::handle);
    }
    ~SoundLog()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        instance = nullptr;
    }

    // Waits for a line that holds `text`; the line, or empty after 30 s.
    QString waitFor(const QString &text) const
    {
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            {
                const std::lock_guard lock(mutex);
                for (const QString &line : lines)
                    if (line.contains(text))
                        return line;
            }
            QThread::msleep(20);
        }
        return {};
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (instance && qstrcmp(context.category, "tarvemo.sound") == 0) {
            const std::lock_guard lock(instance->mutex);
            instance->lines << message;
        }
    }

    static inline SoundLog *instance = nullptr;
    QtMessageHandler previous = nullptr;
    mutable std::mutex mutex;
    QStringList lines;
};

// The mode bits of a file for its owner, its group and others.
QFile::Permissions modeBits(const QString &path)
{
    return QFileInfo(path).permissions()
        & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

Tone lasting(qint64 lengthMs)
{
    return { "tone", bits("16", "signed-integer"), 44100, 1, lengthMs };
}

// A second sound asked for while a first one of 1.5 s plays.
struct SecondSound
{
    const char *name;
    bool alongside;
    qint64 heardAtLeast;
    qint64 heardAtMost;
};

void PrintTo(const SecondSound &second, std::ostream *out)
{
    *out << second.name;
}

class SecondSoundTest : public SoundTest, public ::testing::WithParamInterface<SecondSound>
{
};

TEST_P(SecondSoundTest, HearsWhatTheCutOffRulesSay)
{
    const QString mail = makeTone(lasting(1500), QStringLiteral("nouveau message.wav"));
    const QString second = makeTone(lasting(300), QStringLiteral("Infobulle.wav"));
    CanberraSound sound;
    sound.play(mail);
    if (GetParam().alongside)
        sound.playAlongside(second);
    else
        sound.play(second);
    const std::optional<HeardSpan> span = recording->waitForSound(quietAfterSound, soundLimit);
    ASSERT_TRUE(span) << "nothing was heard";
    RecordProperty("heard_ms", static_cast<int>(span->length()));
    EXPECT_GE(span->length(), GetParam().heardAtLeast);
    EXPECT_LE(span->length(), GetParam().heardAtMost);
}

INSTANTIATE_TEST_SUITE_P(CutOff, SecondSoundTest,
    ::testing::Values(SecondSound { "chime_alongside_leaves_the_first_whole", true,
                          1500 - shorterBy, 1500 + longerBy },
        SecondSound { "new_sound_cuts_off_the_first", false, 300 - shorterBy, 1000 }),
    [](const ::testing::TestParamInfo<SecondSound> &second) {
        return std::string(second.param.name);
    });

// Files that are not sound: each plays nothing, and the sound asked for next is heard alone.
TEST_F(SoundTest, FilesThatAreNotSoundPlayNothing)
{
    const QString good = makeTone(lasting(400), QStringLiteral("bon.wav"));
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QDir(folder.path()).mkdir(QStringLiteral("dossier.wav"));
    const QStringList notSound { folder.filePath(QStringLiteral("absent.wav")),
        write(QStringLiteral("texte.wav"),
            QByteArray("Bonjour, ceci n'est pas un son.\n").repeated(400)),
        write(QStringLiteral("vide.wav"), QByteArray()),
        write(QStringLiteral("tronque.wav"), QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16)),
        folder.filePath(QStringLiteral("dossier.wav")) };
    SoundLog log;
    CanberraSound sound;
    for (const QString &path : notSound) {
        sound.playAlongside(path);
        EXPECT_FALSE(log.waitFor(QStringLiteral("not read as sound: \"%1\"").arg(path)).isEmpty())
            << qPrintable(path);
    }
    EXPECT_FALSE(recording->heard()) << "a file that is not sound made a noise";
    sound.play(good);
    expectHeardFor(400);
}

TEST_F(SoundTest, AbsentServerPlaysNothingAndTheNextSoundTriesAgain)
{
    const QString first = makeTone(lasting(1200), QStringLiteral("premier.wav"));
    const QString next = makeTone(lasting(500), QStringLiteral("suivant.wav"));
    SoundLog log;
    CanberraSound sound;
    qputenv("PULSE_SERVER",
        QFile::encodeName(QStringLiteral("unix:") + folder.filePath(QStringLiteral("absent"))));
    sound.play(first);
    const QString failed = log.waitFor(QStringLiteral("played \"%1\"").arg(first));
    qunsetenv("PULSE_SERVER");
    ASSERT_FALSE(failed.isEmpty()) << "the first sound was not tried";
    EXPECT_FALSE(failed.endsWith(QStringLiteral("Success"))) << qPrintable(failed);
    sound.play(next);
    EXPECT_FALSE(log.waitFor(QStringLiteral("played \"%1\" result: Success").arg(next)).isEmpty());
    expectHeardFor(500);
}

TEST_F(SoundTest, FrozenServerHoldsUpNeitherTheCallerNorShutdown)
{
    const QString silence = makeTone(lasting(800), QStringLiteral("silence.wav"), 0);
    const QString next = makeTone(lasting(600), QStringLiteral("suivant.wav"));
    auto sound = std::make_unique<CanberraSound>();
    server->freeze();
    QElapsedTimer timer;
    timer.start();
    sound->play(silence);
    // The sound thread is now waiting on the frozen server; the caller is not.
    QThread::msleep(300);
    sound->play(next);
    EXPECT_LT(timer.elapsed(), 1000);
    server->resume();
    expectHeardFor(600);

    server->freeze();
    sound->play(silence);
    QThread::msleep(300);
    timer.restart();
    sound.reset();
    EXPECT_LT(timer.elapsed(), 1000) << "shutting down waited on the frozen server";
    server->resume();
}

// A sound that waited behind a frozen server is not heard long after its event.
TEST_F(SoundTest, SoundAskedForLongAgoIsDropped)
{
    const QString silence = makeTone(lasting(300), QStringLiteral("silence.wav"), 0);
    const QString late = makeTone(lasting(600), QStringLiteral("en retard.wav"));
    SoundLog log;
    CanberraSound sound;
    server->freeze();
    sound.play(silence);
    QThread::msleep(300);
    sound.play(late);
    QThread::sleep(6);
    server->resume();
    EXPECT_FALSE(
        log.waitFor(QStringLiteral("dropped, asked for too long ago: \"%1\"").arg(late)).isEmpty());
    EXPECT_FALSE(recording->heard()) << "the late sound was heard";
}

// Copies of converted files live in a private folder, one per sound file, and follow the
// file when it changes.
TEST_F(SoundTest, ConvertedCopiesArePrivateAndFollowChanges)
{
    const QString cache = folder.filePath(QStringLiteral("cache"));
    PlayableSounds sounds(cache);
    const Tone deep { "profond", bits("24", "signed-integer"), 48000, 1, 700 };
    const QString path = makeTone(deep);
    const QString plain = makeTone(lasting(300), QStringLiteral("simple.wav"));

    EXPECT_EQ(sounds.playable(plain), plain);
    const QString copy = sounds.playable(path);
    ASSERT_TRUE(copy.startsWith(cache + u'/')) << qPrintable(copy);
    EXPECT_EQ(sounds.playable(path), copy);
    EXPECT_EQ(modeBits(cache), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(modeBits(copy), QFile::ReadOwner | QFile::WriteOwner);
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), { QStringLiteral("-b"), copy });
    ASSERT_TRUE(soxi.waitForFinished(30000));
    EXPECT_EQ(soxi.readAllStandardOutput().trimmed(), QByteArray("16"));

    // Same name, new contents: converted again, and the old copy goes.
    makeTone({ "profond", bits("24", "signed-integer"), 48000, 1, 1200 });
    const QString newCopy = sounds.playable(path);
    EXPECT_NE(newCopy, copy);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(QDir(cache).entryList(QDir::Files), QStringList { QFileInfo(newCopy).fileName() });
    CanberraSound sound;
    sound.play(path);
    expectHeardFor(1200);
}

} // namespace
