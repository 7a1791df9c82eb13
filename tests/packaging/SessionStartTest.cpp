/*
 * Checks which program the desktop session is told to start. Given the main executable,
 * sessionStartProgram is expected to answer the launcher in lib when that launcher exists and is
 * executable, and the executable itself in the other cases shown. A parameterized test builds a
 * throwaway installed tree for each case. A second test writes an XDG autostart entry from that
 * answer and reads its Exec line back.
 */
#include "platform/programs/Autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LaunchCase
{
    const char *name;
    // When launcherPresent is false, no launcher file is made and launcherExecutable has no
    // effect. sessionStartsLauncher is the expected answer.
    bool launcherPresent;
    bool launcherExecutable;
    bool sessionStartsLauncher;
};

class SessionStartProgram : public ::testing::TestWithParam<LaunchCase>
{
};

// Writes a shell header so the file is not empty, then sets exactly the given permissions. Returns
// false if opening, writing or setting the permissions fails.
bool makeFile(const QString &path, QFileDevice::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0
        && file.setPermissions(permissions);
}

// An installed tree: bin/tarvemo, and lib/tarvemo/tarvemo-launch as the case wants it.
TEST_P(SessionStartProgram, StartsTheLauncherOnlyWhereOneIsInstalled)
{
    const LaunchCase &c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("lib/tarvemo")));
    const QString program = root.path() + QStringLiteral("/bin/tarvemo");
    const QString launcher = root.path() + QStringLiteral("/lib/tarvemo/tarvemo-launch");
    // Owner read and write with no execute bit. Adding ExeOwner is what makes a file executable
    // here.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(makeFile(program, readable | QFileDevice::ExeOwner));
    if (c.launcherPresent) {
        ASSERT_TRUE(
            makeFile(launcher, c.launcherExecutable ? readable | QFileDevice::ExeOwner : readable));
    }

    // Worked case launcherNotExecutable: the launcher exists with read and write only, so the
    // expected answer falls back to the program path in bin.
    EXPECT_EQ(sessionStartProgram(program), c.sessionStartsLauncher ? launcher : program);
}

INSTANTIATE_TEST_SUITE_P(Trees, SessionStartProgram,
    ::testing::Values(LaunchCase { "installed", true, true, true },
        LaunchCase { "launcherNotExecutable", true, false, false },
        LaunchCase { "buildTree", false, false, false }),
    [](const ::testing::TestParamInfo<LaunchCase> &trees) {
        // The case name becomes the test's id suffix, as in Trees/SessionStartProgram.installed.
        return std::string(trees.param.name);
    });

// The autostart entry written for an installed program starts the launcher, like the menu entry.
TEST(SessionStartProgram, AutostartEntryOfAnInstalledProgramRunsTheLauncher)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/lib/tarvemo")));
    const auto executable
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(makeFile(root.path() + QStringLiteral("/usr/bin/tarvemo"), executable));
    ASSERT_TRUE(
        makeFile(root.path() + QStringLiteral("/usr/lib/tarvemo/tarvemo-launch"), executable));
    const QString entryPath = root.path() + QStringLiteral("/autostart/Tarvemo.desktop");

    // The autostart folder is never created above, so write has to make it for the assertion to
    // pass.
    XdgAutostart autostart(entryPath);
    ASSERT_TRUE(
        autostart.write(sessionStartProgram(root.path() + QStringLiteral("/usr/bin/tarvemo"))));

    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The Exec line is matched whole, between newlines. The temporary path is assumed to need no
    // quoting, so the bare launcher path is expected.
    EXPECT_TRUE(entry.readAll().contains("\nExec="
        + (root.path() + QStringLiteral("/usr/lib/tarvemo/tarvemo-launch")).toUtf8() + '\n'));
}

} // namespace
