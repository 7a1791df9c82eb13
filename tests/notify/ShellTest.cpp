// Finding and starting the mail client's program: bare names on PATH as given, then without
// ".exe"; never through a command interpreter.
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        savedPath = qgetenv("PATH");
        savedFolder = QDir::currentPath();
        qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("bin"))));
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        QDir::setCurrent(savedFolder);
    }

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
    const QString thunderbird = make(QStringLiteral("bin/thunderbird"), true);
    const QString withSuffix = make(QStringLiteral("bin/msimn.exe"), true);
    make(QStringLiteral("bin/msimn"), true);
    make(QStringLiteral("bin/plain"), false);
    make(QStringLiteral("bin/plain.exe"), false);
    const QString elsewhere = make(QStringLiteral("programmes/mon courrier"), true);
    const QString document = make(QStringLiteral("programmes/notes.txt"), false);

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
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(DesktopShell::resolveProgram(c.program), c.resolved);
    }
}

// A program whose name holds shell syntax is run as that one file, with no arguments.
TEST_F(ShellTest, StartsTheProgramItselfWithoutACommandInterpreter)
{
    const QString marker = folder.filePath(QStringLiteral("ran"));
    const QString injected = folder.filePath(QStringLiteral("injected"));
    const QString program = make(QStringLiteral("programmes/courrier; touch injected"), true,
        "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n");
    DesktopShell shell;
    // Were a shell involved, the injected command would run here.
    QDir::setCurrent(folder.path());
    ASSERT_TRUE(shell.startProgram(program));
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
    for (const QString &program : { QStringLiteral("absent.exe"), QStringLiteral("plain"),
             QString(), folder.filePath(QStringLiteral("bin")) }) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_FALSE(shell.startProgram(program));
    }
}
