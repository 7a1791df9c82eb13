/*
 * Tests that the program's private files (the known-servers list, the password key, the instance
 * lock and its folder) survive failed writes, are refused when another user could write them, and
 * are never reached through another user's folder or a link. Failed writes come from a small tmpfs
 * mounted over a temporary folder. That folder is then filled, remounted read-only, or given a
 * folder where a file is expected. Mounting and changing owners both need root. Parameterised
 * suites run each check once per obstacle or per file mode, and the warning text is matched
 * against what the code reports through callbacks or the prompt recorder.
 */
#include "platform/files/PrivateFiles.h"
#include "app/KnownServers.h"
#include "platform/files/PasswordVault.h"
#include "platform/files/SettingsFile.h"
#include "platform/session/InstanceLock.h"
#include "settings/SettingsStore.h"
#include "support/Recorders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray someFingerprint(32, '\x5a');
const QByteArray otherFingerprint(32, '\x3c');

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first, and the chmod at the end sets the exact mode whatever the umask
// is, which the mode tests depend on. An ASSERT here returns only from this helper, so the calling
// test goes on after a failure.
void writeFile(const QString &path, const QByteArray &content, mode_t mode = 0600)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Used only as an owner different from the one running the tests: the nobody account, or a fixed
// numeric uid when the system has no such account.
uid_t otherUser()
{
    const passwd *nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// Hidden entries are listed too, so a leftover temporary file whose name starts with a dot cannot
// escape the filter() checks.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A small file system of its own as the data folder, so that it can be filled or made
// read-only; mounting needs root, as the test machines run.
class SmallDataFolder
{
public:
    // The mount result alone decides mounted(). If the mount fails, the folder stays an ordinary
    // temporary directory and SetUp stops the test.
    SmallDataFolder()
    {
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0,
                        "size=256k,mode=0700")
            == 0;
    }
    // The unmount runs in the destructor body, before the QTemporaryDir member is destroyed, so
    // the folder is plain again when it is removed. MNT_DETACH lets the unmount succeed even while
    // a file inside is still open.
    ~SmallDataFolder()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Writes 4096-byte blocks until one comes back short, then single bytes until none fits, so
    // the file system keeps no free byte at all. Unbuffered makes each write() reach the file
    // system at once, so a short write shows here and not at a later flush.
    void fill() const
    {
        QFile filler(path(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
        // The last partial block, so that not even one byte is left.
        while (filler.write("x", 1) == 1) { }
    }
    // The remount repeats the size and mode options and only adds read-only. It returns false
    // instead of asserting, so the caller decides what a failure means.
    bool makeReadOnly() const
    {
        return ::mount(nullptr, QFile::encodeName(m_folder.path()).constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY, "size=256k,mode=0700")
            == 0;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// The three ways a save is made impossible. block() applies one of them after the files have been
// written normally.
enum class Obstacle { FullDisk, ReadOnlyFileSystem, FolderInPlaceOfFile };

struct ObstacleCase
{
    const char *name;
    Obstacle obstacle;
    const char *reason; // the end of what the user is told, in French whatever the locale
};

// Each test runs once per ObstacleCase. A test calls block() at the point it chooses, so it can
// write its files before the obstacle appears.
class UnwritableFiles : public ::testing::TestWithParam<ObstacleCase>
{
protected:
    SmallDataFolder data;

    // Every obstacle needs the mount, so without root each case fails here instead of running in
    // an ordinary folder.
    void SetUp() override { ASSERT_TRUE(data.mounted()) << "mounting a tmpfs needs root"; }

    // FullDisk and ReadOnlyFileSystem act on the whole mounted folder. FolderInPlaceOfFile
    // replaces only the given file with a non-empty folder, so the file can be neither rewritten
    // nor removed through a plain unlink.
    void block(const QString &file) const
    {
        switch (GetParam().obstacle) {
        case Obstacle::FullDisk:
            data.fill();
            break;
        case Obstacle::ReadOnlyFileSystem:
            ASSERT_TRUE(data.makeReadOnly());
            break;
        case Obstacle::FolderInPlaceOfFile:
            QFile::remove(file);
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
            break;
        }
    }
};

// The reason must be the exact end of the message the user is told, so the leading " : " separator
// is part of what is compared.
const ObstacleCase obstacles[] {
    { "FullDisk", Obstacle::FullDisk, " : plus de place sur le disque" },
    { "ReadOnlyFileSystem", Obstacle::ReadOnlyFileSystem, " : disque en lecture seule" },
    { "FolderInPlaceOfFile", Obstacle::FolderInPlaceOfFile, " : c'est un dossier" },
};

} // namespace

// Each case's name becomes the suffix of the test name, e.g.
// Obstacles/UnwritableFiles.PasswordKeyIsNeverLeftEmpty/FullDisk.
INSTANTIATE_TEST_SUITE_P(Obstacles, UnwritableFiles, ::testing::ValuesIn(obstacles),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The file keeps every byte, the run keeps every fact, and the user is told once.
TEST_P(UnwritableFiles, KnownServersKeepTheirFileAndTheRunRemembers)
{
    // No folder is made beforehand, so the first save has to create it.
    const QString path = data.path(QStringLiteral("Tarvemo/servers"));
    {
        // This instance saves normally, before any obstacle. Its scope closes before the second
        // instance loads the same file.
        KnownServers first(path);
        first.pin(QStringLiteral("a.example:995"), someFingerprint);
        first.rememberStls(QStringLiteral("b.example:110"));
    }
    const QByteArray before = readAll(path);
    ASSERT_TRUE(before.contains("stls b.example:110"));
    KnownServers servers(path);
    QStringList told;
    servers.onSaveFailed([&told](const QString &reason) { told.append(reason); });
    // The obstacle is applied after the second instance has loaded the file, so its memory starts
    // from the saved content.
    block(path);

    servers.rememberStls(QStringLiteral("c.example:110"));
    servers.pin(QStringLiteral("d.example:110"), otherFingerprint);
    // Two facts are learned while saving is blocked, then the unchanged file is read again. Both
    // facts must outlive that reread, and the two failed saves must still give a single report.
    servers.reload();

    // With a folder in the file's place there is no file content left to compare.
    if (GetParam().obstacle != Obstacle::FolderInPlaceOfFile) {
        EXPECT_EQ(readAll(path), before);
    }
    // No temporary file named after "servers." may remain beside the file once the saves have
    // failed.
    EXPECT_EQ(entriesOf(QFileInfo(path).path()).filter(QStringLiteral("servers.")), QStringList());
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.first().isEmpty());
    EXPECT_TRUE(servers.requiresStls(QStringLiteral("c.example:110")));
    EXPECT_TRUE(told.first().startsWith(u"impossible d"_qs)) << told.first().toStdString();
    EXPECT_TRUE(told.first().endsWith(QString::fromUtf8(GetParam().reason)))
        << told.first().toStdString();
    EXPECT_TRUE(servers.requiresStls(QStringLiteral("d.example:110")));
    EXPECT_EQ(servers.pinnedCertificate(QStringLiteral("d.example:110")), otherFingerprint);
    // b was saved before the obstacle, so it is still known after the reload.
    EXPECT_TRUE(servers.requiresStls(QStringLiteral("b.example:110")));
}

// No key is made, none is half made, and the reason reaches the settings window.
TEST_P(UnwritableFiles, PasswordKeyIsNeverLeftEmpty)
{
    // The folder exists but the key does not, so the first protect() must create the key while
    // blocked.
    const QString path = data.path(QStringLiteral("Tarvemo/password.key"));
    QDir().mkpath(QFileInfo(path).path());
    block(path);
    SodiumVault vault(path);

    // protect() gives no sealed result, and problem() carries the text meant for the settings
    // window.
    EXPECT_FALSE(vault.protect("secret"));
    EXPECT_FALSE(vault.problem().isEmpty());
    const QFileInfo key(path);
    // Only two states pass: no key at all, or the obstacle folder itself. An empty or partly
    // written key file fails both.
    EXPECT_TRUE(!key.exists() || key.isDir());
    EXPECT_EQ(entriesOf(key.path()).filter(QStringLiteral("password.key.")), QStringList());
}

TEST_P(UnwritableFiles, ExistingPasswordKeyStaysAndStillWorks)
{
    const QString path = data.path(QStringLiteral("Tarvemo/password.key"));
    SodiumVault vault(path);
    const auto sealed = vault.protect("secret");
    ASSERT_TRUE(sealed);
    const QByteArray before = readAll(path);
    if (GetParam().obstacle == Obstacle::FolderInPlaceOfFile)
        return; // the key itself is the obstacle there, covered above
    // The key already exists here, so protecting again only has to read it. It must succeed on a
    // full or read-only disk and leave the key's bytes unchanged.
    block(path);

    EXPECT_TRUE(vault.protect("other"));
    EXPECT_EQ(vault.unprotect(*sealed), QByteArray("secret"));
    EXPECT_EQ(readAll(path), before);
}

namespace {

// One file mode and owner. For each file it records whether the file is used, the key's permission
// bits after use, and the warning expected.
struct ModeCase
{
    const char *name;
    mode_t mode;
    bool otherOwner;
    bool serversTrusted;
    bool keyTrusted;
    mode_t keyModeAfter;
    // What the one warning to the user says beside the file's name; empty when none is due.
    QString serversWarning;
    QString keyWarning;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

// expectToldOnce() fills %1 with the file's path, e.g. chmod 600 '/tmp/x/servers', and the warning
// must contain that text.
const QString mendCommand = QStringLiteral("chmod 600 '%1'");
const QString setBack = QStringLiteral("%1 (mode 0644) : il est remis en 0600.");

// Mode 0644 still lets both files be used; the key alone is reset to 0600 with a warning, while
// the servers file is left alone in silence. Group or world write, or another owner, makes both
// files refused and unchanged, with the chmod command as advice.
const ModeCase modeCases[] {
    { "OwnerOnly", 0600, false, true, true, 0600, {}, {} },
    { "ReadableByAll", 0644, false, true, true, 0600, {}, setBack },
    { "GroupWritable", 0664, false, false, false, 0664, mendCommand, mendCommand },
    { "WorldWritable", 0666, false, false, false, 0666, mendCommand, mendCommand },
    { "OwnedByAnotherUser", 0600, true, false, false, 0600, mendCommand, mendCommand },
};

// The warnings the user was given: none, or one that names the file and says what it expects.
void expectToldOnce(const QStringList &told, const QString &path, const QString &expected)
{
    if (expected.isEmpty()) {
        EXPECT_EQ(told, QStringList());
        return;
    }
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told.first().contains(path)) << told.first().toStdString();
    // expected.arg(path) puts the path into the template, so the warning must both name the file
    // and give the exact advice.
    EXPECT_TRUE(told.first().contains(expected.arg(path))) << told.first().toStdString();
}

// Each test writes its file into a fresh temporary folder, applies the case's mode, then the
// case's owner.
class FileModes : public ::testing::TestWithParam<ModeCase>
{
protected:
    QTemporaryDir folder;

    // The group is left as it is (-1). chown runs only when the case asks for another owner, so
    // the other cases need no root.
    void setOwner(const QString &path) const
    {
        if (GetParam().otherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), otherUser(), -1), 0)
                << "changing the owner needs root";
        }
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Modes, FileModes, ::testing::ValuesIn(modeCases),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_P(FileModes, KnownServersAreTrustedOnlyWhenNoOtherUserCouldWriteThem)
{
    const QString path = folder.filePath(QStringLiteral("servers"));
    // A pin line in the file's text form, with the fingerprint in hex. The lookup finds it when
    // the file is used and gives an empty fingerprint when it is refused.
    writeFile(path, "pin evil.example:110 " + someFingerprint.toHex() + '\n', GetParam().mode);
    setOwner(path);
    KnownServers servers(path);
    QStringList told;
    servers.onFileIgnored([&told](const QString &warning) { told.append(warning); });
    EXPECT_EQ(servers.pinnedCertificate(QStringLiteral("evil.example:110")).isEmpty(),
        !GetParam().serversTrusted);
    // The file is read again before every check; the user hears of it once.
    servers.reload();
    // Two more reads after the one in the constructor. A warning repeated on each read would make
    // told longer than one.
    servers.reload();
    expectToldOnce(told, path, GetParam().serversWarning);
}

TEST_P(FileModes, PasswordKeyIsUsedOnlyWhenNoOtherUserCouldWriteIt)
{
    const QString path = folder.filePath(QStringLiteral("password.key"));
    // A first vault makes the key at its default mode. A second vault then opens it under the
    // case's mode and owner.
    SodiumVault maker(path);
    const auto sealed = maker.protect("secret");
    ASSERT_TRUE(sealed);
    const QByteArray key = readAll(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), GetParam().mode), 0);
    setOwner(path);

    SodiumVault vault(path);
    EXPECT_EQ(vault.unprotect(*sealed).has_value(), GetParam().keyTrusted);
    // A refused key is never replaced: the passwords it protects would be lost.
    EXPECT_EQ(vault.protect("again").has_value(), GetParam().keyTrusted);
    // The key's bytes are the same in every case, whether it was used or refused.
    EXPECT_EQ(readAll(path), key);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Only the permission bits are compared: 0644 becomes 0600, and the other modes stay as they
    // were set.
    EXPECT_EQ(status.st_mode & 0777, GetParam().keyModeAfter);
}

// Settings windows read the stored passwords each time they are made: the user hears once why
// they cannot be read, or that the key was open to others.
TEST_P(FileModes, PasswordKeyWarningReachesTheUserOnce)
{
    const QString keyPath = folder.filePath(QStringLiteral("password.key"));
    const QString settingsPath = folder.filePath(QStringLiteral("Tarvemo.conf"));
    // An empty settings file, so the store starts with nothing stored.
    writeFile(settingsPath, {});
    IniSettingsFile settings(settingsPath);
    SodiumVault vault(keyPath);
    AutostartRecorder autostart;
    PromptRecorder prompts;
    SettingsStore store(settings, vault, autostart, prompts);
    // Storing a password makes the key before its mode is changed, and no prompt is shown for
    // that.
    store.WriteSetting(QStringLiteral("10"), QStringLiteral("secret"));
    ASSERT_EQ(prompts.shown.size(), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(keyPath).constData(), GetParam().mode), 0);
    setOwner(keyPath);

    // Three reads stand for three settings windows being made. A refused key gives an empty
    // password every time.
    for (int window = 0; window < 3; ++window)
        EXPECT_EQ(store.ReadSetting(QStringLiteral("10")).isEmpty(), !GetParam().keyTrusted);
    expectToldOnce(prompts.texts(Prompts::Kind::Warning), keyPath, GetParam().keyWarning);
}

// libsodium is opened for each use of the vault and closed after it: passwords sealed and read
// back leave nothing of it in memory.
TEST(PasswordVaultLibrary, IsClosedAfterEachUse)
{
    // Looks for the library's path in this process's memory map.
    const auto sodiumMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libsodium.so");
    };
    // Holds only when the test program does not link libsodium itself. Otherwise the later checks
    // could not tell whether the vault loaded it.
    ASSERT_FALSE(sodiumMapped()) << "linked into the test program";
    QTemporaryDir folder;
    SodiumVault vault(folder.filePath(QStringLiteral("password.key")));

    const auto sealed = vault.protect("secret");
    ASSERT_TRUE(sealed) << vault.problem().toStdString();
    EXPECT_FALSE(sodiumMapped()) << "after protect";
    EXPECT_EQ(vault.unprotect(*sealed), QByteArray("secret"));
    EXPECT_FALSE(sodiumMapped()) << "after unprotect";
    // Sealing the same text twice must give different results.
    EXPECT_NE(vault.protect("secret"), sealed) << "a new nonce for each seal";
}

TEST(KnownServersFile, LargerThanOneMebibyteIsIgnored)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("servers"));
    // The first line is valid, but the file is over 2 MiB in all. It is beyond the one-mebibyte
    // limit, so none of it is read, not even the first line.
    QByteArray content = "stls big.example:110\n";
    content += QByteArray(2 * 1024 * 1024, '#');
    writeFile(path, content);
    KnownServers servers(path);
    EXPECT_FALSE(servers.requiresStls(QStringLiteral("big.example:110")));
}

TEST(KnownServersFile, CommentsAndUnknownLinesAreKeptOnRewrite)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("servers"));
    // A comment, a line of an unknown kind, and a pin too short to be a fingerprint. All of them
    // must survive the rewrite that rememberStls() causes.
    writeFile(
        path, "# my own note\nstls a.example:110\nfuture-kind x y z\npin short.example:110 abcd\n");
    KnownServers servers(path);
    servers.rememberStls(QStringLiteral("b.example:110"));
    const QByteArray after = readAll(path);
    // Each line is looked for together with its line feed, so a line cut short or joined to the
    // next one fails.
    for (const QByteArray &line : { QByteArray("# my own note"), QByteArray("future-kind x y z"),
             QByteArray("pin short.example:110 abcd"), QByteArray("stls a.example:110"),
             QByteArray("stls b.example:110") })
        EXPECT_TRUE(after.contains(line + '\n')) << line.constData();
}

TEST(KnownServersFile, DeletedLineIsForgottenButAPinStillRequiresStls)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("servers"));
    KnownServers servers(path);
    servers.pin(QStringLiteral("p.example:110"), someFingerprint);
    // A pin alone, without an stls line, already makes the server require STLS.
    EXPECT_TRUE(servers.requiresStls(QStringLiteral("p.example:110")));
    // The file is replaced by hand with only a comment. After reload the pin is gone, since the
    // file's content decides what is known.
    writeFile(path, "# emptied by hand\n");
    servers.reload();
    EXPECT_TRUE(servers.pinnedCertificate(QStringLiteral("p.example:110")).isEmpty());
}

namespace {

// Another user's files prepared where a shared folder would have put the program's own.
class SharedFolderTraps : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Both variables are read when the fixture is built, before SetUp changes them, and TearDown
    // puts them back.
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray savedCache = qgetenv("XDG_CACHE_HOME");

    void SetUp() override
    {
        // With no runtime folder set, the code has to choose between the shared temp folder and
        // the user's cache folder.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
        // A lock file named with this user's uid, where a shared temp folder would hold the user's
        // lock. It is owned by another user and readable by all, and the chown needs root.
        const QString trap = QDir::tempPath() + QStringLiteral("/TARVEMO-%1.lock").arg(getuid());
        writeFile(trap, "99999\n", 0644);
        ASSERT_EQ(::chown(QFile::encodeName(trap).constData(), otherUser(), -1), 0);
        m_trap = trap;
    }
    void TearDown() override
    {
        QFile::remove(m_trap);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CACHE_HOME", savedCache);
    }

private:
    QString m_trap;
};

} // namespace

TEST_F(SharedFolderTraps, LockFallsBackToTheUsersOwnCacheFolder)
{
    // Expected under the XDG_CACHE_HOME set in SetUp, not beside the file in the temp folder.
    const QString path = LockFileInstanceLock::defaultPath();
    EXPECT_EQ(path, home.filePath(QStringLiteral("cache/tarvemo/TARVEMO.lock")));
    LockFileInstanceLock lock;
    EXPECT_TRUE(lock.tryAcquire());
    struct stat status
    {
    };
    // lstat, so a link in the folder's place would report itself rather than its target's mode and
    // owner.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
}

TEST_F(SharedFolderTraps, RuntimeFolderOfAnotherUserIsNotUsed)
{
    QTemporaryDir foreign;
    // A runtime folder owned by another user must be passed over in favour of the cache folder.
    ASSERT_EQ(::chown(QFile::encodeName(foreign.path()).constData(), otherUser(), -1), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(foreign.path()));
    EXPECT_EQ(userRuntimeFolder(), home.filePath(QStringLiteral("cache/tarvemo")));
}

TEST_F(SharedFolderTraps, NothingIsWrittenThroughASymlink)
{
    QTemporaryDir elsewhere;
    QDir().mkpath(home.filePath(QStringLiteral("cache")));
    // The program's cache folder is a link to another folder. userRuntimeFolder() must give an
    // empty string, and the lock is still taken without a single file appearing through the link.
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.filePath(QStringLiteral("cache/tarvemo"))));
    EXPECT_EQ(userRuntimeFolder(), QString());
    LockFileInstanceLock lock;
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_EQ(entriesOf(elsewhere.path()), QStringList());
}
