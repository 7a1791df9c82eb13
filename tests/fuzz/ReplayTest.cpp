/*
 * Runs the three fuzz checks over every file kept in each corpus folder, so seeds and inputs kept
 * by the fuzzers are checked in ordinary builds too. Each corpus folder is paired with its check,
 * the pair is one test parameter, and the folder name also names the test.
 */
#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Target
{
    // Also used as the parameter's printed form and as the test name.
    const char *corpus; // folder under tests/fuzz/corpus
    QString (*check)(QByteArrayView);
};

// Lets gtest print a parameter as its folder name.
void PrintTo(const Target &target, std::ostream *out)
{
    *out << target.corpus;
}

class CorpusReplay : public ::testing::TestWithParam<Target>
{
};

// Every input the fuzzers kept, and every seed, passes the same checks as under the fuzzer, in
// every ordinary build.
TEST_P(CorpusReplay, EveryInputKeepsEveryProperty)
{
    // Rooted at TARVEMO_SOURCE_DIR; an unset variable leaves a path from the filesystem root.
    const QDir folder(qEnvironmentVariable("TARVEMO_SOURCE_DIR") + u"/tests/fuzz/corpus/"_qs
        + QString::fromLatin1(GetParam().corpus));
    // Files only, sorted by name, so inputs are replayed in the same order each run.
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no corpus in " << folder.path().toStdString();
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // Every file is checked even after a failure, and each failure names its file and the
        // broken property.
        const QString broken = GetParam().check(file.readAll());
        EXPECT_TRUE(broken.isEmpty()) << name.toStdString() << ": " << broken.toStdString();
    }
}

// The lambda names each instance after its corpus folder.
INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay,
    ::testing::Values(Target { "reply_reader", fuzz::replyReader },
        Target { "header_holder", fuzz::headerHolder },
        Target { "settings_file", fuzz::settingsFile }),
    [](const ::testing::TestParamInfo<Target> &param) { return std::string(param.param.corpus); });

} // namespace
