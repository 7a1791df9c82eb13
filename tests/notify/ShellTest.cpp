// Finding and starting the mail client's program: bare names on PATH as given, then without
// ".exe"; never through a command interpreter.
#include "platform/programs/Shell.h"
#include "platform/programs/Autostart.h"
#include "platform/programs/DesktopEntry.h"
#include "platform/programs/ProgramIcons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder and a PATH reduced to that folder's "bin". PATH and the
// working directory are restored afterwards, because some tests change the current directory.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        savedPath = qgetenv("PATH");
        savedFolder = QDir::currentPath();
        // With only this one folder on PATH, only programs the test makes under bin can be found
        // by bare name.
        qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("bin"))));
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        QDir::setCurrent(savedFolder);
    }

    // Writes a file under the temporary folder, creating parent folders as needed, and returns its
    // absolute path. The default content is a shell shebang, so executable files can actually run.
    QString make(
        const QString &relative, bool executable, const QByteArray &content = "#!/bin/sh\n")
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        // The permissions are set outright, so a file made non-executable has no execute bit for
        // its owner.
        file.setPermissions(permissions);
        return path;
    }

    QTemporaryDir folder;
    QByteArray savedPath;
    QString savedFolder;
};

} // namespace

TEST_F(ShellTest, ResolvesNamesAndPathsLikeTheDesktopShell)
{
    // Both "msimn.exe" and "msimn" exist, so the "msimn.exe" case shows that the name as given
    // wins over the name with ".exe" stripped.
    const QString thunderbird = make(QStringLiteral("bin/thunderbird"), true);
    const QString withSuffix = make(QStringLiteral("bin/msimn.exe"), true);
    make(QStringLiteral("bin/msimn"), true);
    make(QStringLiteral("bin/plain"), false);
    make(QStringLiteral("bin/plain.exe"), false);
    const QString elsewhere = make(QStringLiteral("programmes/mon courrier"), true);
    const QString document = make(QStringLiteral("programmes/notes.txt"), false);

    // Each case pairs the string given to resolveProgram with the expected path. An empty expected
    // path means nothing is resolved.
    const struct
    {
        QString program;
        QString resolved;
    } cases[] = {
        { QStringLiteral("thunderbird.exe"), thunderbird }, // found without ".exe"
        { QStringLiteral("thunderbird.EXE"), thunderbird },
        { QStringLiteral("thunderbird"), thunderbird },
        { QStringLiteral("msimn.exe"), withSuffix }, // the name as given comes first
        { QStringLiteral("plain"), QString() }, // not executable
        { QStringLiteral("plain.exe"), QString() }, { QStringLiteral("absent.exe"), QString() },
        { QString(), QString() }, { elsewhere, elsewhere }, // a full path is taken as it is
        { document, QString() },
        { folder.filePath(QStringLiteral("programmes/absent")), QString() },
        { folder.filePath(QStringLiteral("programmes")), QString() }, // a folder
    };
    for (const auto &c : cases) {
        // Labels any failure with the program string it came from.
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(DesktopShell::resolveProgram(c.program), c.resolved);
    }
}

// A program whose name holds shell syntax is run as that one file, with no arguments.
TEST_F(ShellTest, StartsTheProgramItselfWithoutACommandInterpreter)
{
    const QString marker = folder.filePath(QStringLiteral("ran"));
    const QString injected = folder.filePath(QStringLiteral("injected"));
    // The file name holds a semicolon and a command. The script writes "$#", its argument count,
    // to the marker, so "0\n" shows the file ran alone with no arguments.
    const QString program = make(QStringLiteral("programmes/courrier; touch injected"), true,
        "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n");
    DesktopShell shell;
    // Were a shell involved, the injected command would run here.
    QDir::setCurrent(folder.path());
    ASSERT_TRUE(shell.startProgram(program));
    // The test does not wait for the start itself, so it polls for the marker for up to 10000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(marker).size() > 0; }, 10000));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), QByteArray("0\n"));
    EXPECT_FALSE(QFile::exists(injected));
}

TEST_F(ShellTest, StartFailsForWhatCannotBeStarted)
{
    make(QStringLiteral("bin/plain"), false);
    DesktopShell shell;
    // The cases are a missing name, a file without the execute bit, an empty string and a folder.
    for (const QString &program : { QStringLiteral("absent.exe"), QStringLiteral("plain"),
             QString(), folder.filePath(QStringLiteral("bin")) }) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_FALSE(shell.startProgram(program));
    }
}

// execArguments splits an Exec value by desktop entry quoting and drops field codes. In the fourth
// case, the file-level escape first turns each "\\" into "\", giving "a \"cité\" \$x;". The
// quoting then yields: a "cité" $x;. In the same case "100%%" becomes "100%", and %i and %c
// vanish.
TEST(DesktopEntryExec, ArgumentsFollowTheDesktopEntryQuotingWithoutFieldCodes)
{
    const struct
    {
        const char *exec;
        QStringList arguments;
    } cases[] = {
        { R"("/opt/mon courrier/bin" --flag %U)",
            { QStringLiteral("/opt/mon courrier/bin"), QStringLiteral("--flag") } },
        { "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=thunderbird "
          "--file-forwarding org.mozilla.Thunderbird @@u %u @@",
            { QStringLiteral("/usr/bin/flatpak"), QStringLiteral("run"),
                QStringLiteral("--branch=stable"), QStringLiteral("--arch=x86_64"),
                QStringLiteral("--command=thunderbird"), QStringLiteral("--file-forwarding"),
                QStringLiteral("org.mozilla.Thunderbird") } },
        { "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/"
          "thunderbird_thunderbird.desktop /snap/bin/thunderbird %u",
            { QStringLiteral("env"),
                QStringLiteral("BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/"
                               "thunderbird_thunderbird.desktop"),
                QStringLiteral("/snap/bin/thunderbird") } },
        { R"(prog "a \\"cité\\" \\$x;" 100%% %i %c)",
            { QStringLiteral("prog"), QStringLiteral("a \"cité\" $x;"), QStringLiteral("100%") } },
        // "\s" is a space before the quoting is read: outside quotes it separates arguments.
        { R"(prog   ""  "deux\sespaces" trois\sq)",
            { QStringLiteral("prog"), QString(), QStringLiteral("deux espaces"),
                QStringLiteral("trois"), QStringLiteral("q") } },
        { "", {} },
    };
    // An empty Exec value gives an empty list.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(execArguments(QString::fromUtf8(c.exec)), c.arguments);
    }
}

namespace {

// Installed applications and the desktop's defaults in a private XDG set-up.
class DesktopEntriesTest : public ShellTest
{
protected:
    // Extends ShellTest by pointing the XDG data and config homes and system folders into the
    // temporary folder and naming XFCE as the current desktop. Lookups then see only files the
    // test makes.
    void SetUp() override
    {
        ShellTest::SetUp();
        saved = { qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_HOME"),
            qgetenv("XDG_CONFIG_DIRS"), qgetenv("XDG_CURRENT_DESKTOP") };
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(folder.filePath(QStringLiteral("system"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    }
    void TearDown() override
    {
        const char *names[] = { "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
            "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP" };
        // The index follows the order in which SetUp saved the values. Restoring them before
        // ShellTest::TearDown undoes the setup in reverse order.
        for (int i = 0; i < 5; ++i)
            qputenv(names[i], saved[i]);
        ShellTest::TearDown();
    }

    // An entry whose program writes its arguments, one a line, to `ran`.
    QString entry(const QString &relative, const QByteArray &extra = {})
    {
        const QString marker = folder.filePath(QStringLiteral("ran"));
        // Every call rewrites the same program file and marker. The script writes each argument on
        // its own line, then "end".
        const QString program = make(QStringLiteral("programmes/mon courrier"), true,
            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + QFile::encodeName(marker)
                + "'\necho end >> '" + QFile::encodeName(marker) + "'\n");
        // The Exec line quotes the program path because it holds a space, and passes "--mail %U".
        make(relative, false,
            "[Desktop Entry]\nType=Application\nName=Courrier\nName[fr]=Courrier\nExec=\""
                + QFile::encodeName(program) + "\" --mail %U\n" + extra);
        return marker;
    }

    QList<QByteArray> saved;
};

} // namespace

TEST_F(DesktopEntriesTest, StartsTheProgramOfAnInstalledEntryWithoutFiles)
{
    const QString marker = entry(QStringLiteral("data/applications/courrier.desktop"));
    DesktopShell shell;
    ASSERT_TRUE(shell.startApplication(QStringLiteral("courrier.desktop")));
    // Waits until "end" closes the file, meaning the script has finished writing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile ran(marker);
            return ran.open(QIODevice::ReadOnly) && ran.readAll().endsWith("end\n");
        },
        10000));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // %U with no files expands to nothing, leaving "--mail" as the only argument.
    EXPECT_EQ(ran.readAll(), QByteArray("--mail\nend\n"));
    EXPECT_FALSE(shell.startApplication(QStringLiteral("absent.desktop")));
}

TEST_F(DesktopEntriesTest, HiddenOrEmptyEntriesStartNothing)
{
    entry(QStringLiteral("data/applications/cache.desktop"), "Hidden=true\n");
    // The second entry's Exec is empty, and the first is marked Hidden; neither may start.
    make(QStringLiteral("data/applications/vide.desktop"), false, "[Desktop Entry]\nExec=\n");
    DesktopShell shell;
    EXPECT_FALSE(shell.startApplication(QStringLiteral("cache.desktop")));
    EXPECT_FALSE(shell.startApplication(QStringLiteral("vide.desktop")));
}

// The desktop's own list first, then the general lists; an entry that is not installed is
// passed over; without any default, an installed entry that handles mailto links.
TEST_F(DesktopEntriesTest, DefaultMailProgramComesFromTheDesktopsDefaults)
{
    DesktopShell shell;
    // With no entries installed there is no default.
    EXPECT_EQ(shell.defaultMailApplication(), QString());
    entry(QStringLiteral("system/applications/zmail.desktop"),
        "MimeType=text/plain;x-scheme-handler/mailto;\n");
    entry(QStringLiteral("system/applications/autre.desktop"), "MimeType=text/plain;\n");
    // autre.desktop lists no mailto handler, so zmail.desktop is the fallback.
    EXPECT_EQ(shell.defaultMailApplication(), QStringLiteral("zmail.desktop"));

    entry(QStringLiteral("data/applications/courrier.desktop"));
    entry(QStringLiteral("data/applications/xfce-courrier.desktop"));
    make(QStringLiteral("etc/mimeapps.list"), false,
        "[Default Applications]\nx-scheme-handler/mailto=courrier.desktop;\n");
    // A default in the system configuration folder beats the MimeType fallback.
    EXPECT_EQ(shell.defaultMailApplication(), QStringLiteral("courrier.desktop"));
    make(QStringLiteral("config/mimeapps.list"), false,
        "[Added Associations]\nx-scheme-handler/mailto=zmail.desktop;\n"
        "[Default Applications]\nx-scheme-handler/mailto=absent.desktop;autre.desktop\n");
    // The user list beats the system one. absent.desktop is not installed and is skipped for
    // autre.desktop, while the Added Associations line does not count as a default.
    EXPECT_EQ(shell.defaultMailApplication(), QStringLiteral("autre.desktop"));
    make(QStringLiteral("config/xfce-mimeapps.list"), false,
        "[Default Applications]\nx-scheme-handler/mailto=xfce-courrier.desktop;\n");
    // The list prefixed with the lowercased current desktop name beats the general lists.
    EXPECT_EQ(shell.defaultMailApplication(), QStringLiteral("xfce-courrier.desktop"));
}

// The autostart entry quotes the program path as desktop entries do; an entry written that way
// for the mail program must be found by the icon lookup and started by the launcher alike.
TEST_F(DesktopEntriesTest, QuotedProgramPathsAreFoundByTheIconLookupAndTheLauncher)
{
    const QString marker = folder.filePath(QStringLiteral("ran"));
    const struct
    {
        const char *name; // of the program file, under "programmes/"
        const char *why;
    } cases[] = {
        { "mon courrier", "a space: one argument only inside quotes" },
        { "courrier \"cite\"", "a double quote, escaped inside the quotes" },
        { "courrier $HOME `id`", "a dollar sign and backquotes, escaped inside the quotes" },
        { "courrier\\bis", "a backslash, escaped twice" },
        { "courrier, lu; 100%", "a comma, a semicolon and a percent sign" },
        { "courrier", "no quotes at all" },
    };
    DesktopShell shell;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Removing the marker each round stops a file left by the previous case from satisfying
        // the wait.
        QFile::remove(marker);
        const QString program = make(QStringLiteral("programmes/") + QString::fromUtf8(c.name),
            true, "#!/bin/sh\necho end > '" + QFile::encodeName(marker) + "'\n");
        make(QStringLiteral("data/applications/courrier.desktop"), false,
            "[Desktop Entry]\nType=Application\nName=Courrier\nIcon=courrier-test\nExec="
                + XdgAutostart::execLine(program).toUtf8() + "\n");

        // The icon is found only if the lookup reads the quoted Exec back to this same path.
        EXPECT_EQ(DesktopProgramIcons::desktopEntryIcon(program), QStringLiteral("courrier-test"));
        ASSERT_TRUE(shell.startApplication(QStringLiteral("courrier.desktop")));
        // EXPECT rather than ASSERT lets the remaining cases run after a timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(marker).size() > 0; }, 10000));
    }
}
