/*
 * Tests the settings store against a fake desktop: values come back unchanged from the same store
 * and from a fresh store built on the files on disk, plain values are shifted by the key byte, and
 * passwords reach disk in no readable form. Missing, damaged or foreign data reads as empty text.
 * Each failure shows its expected warning exactly once. The fixture builds the store over the
 * fake's settings file, password vault, autostart entry and prompt recorder, and tests check what
 * reached disk and which prompts were recorded.
 */
#include "support/Recorders.h"

#include "platform/files/PasswordVault.h"
#include "platform/files/SettingsFile.h"
#include "platform/programs/Autostart.h"
#include "settings/SettingsStore.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The four warning texts the store is expected to show, compared word for word with what the
// prompt recorder captured.
const QString readError = QStringLiteral(
    "Ooops ! Problème d'enregistrement au cours de l'utilisation de votre\r\nbase de registre ! "
    "Merci de contacter le concepteur du logiciel.");
const QString writeError = QStringLiteral(
    "Ooops ! Erreur d'enregistrement au cours de l'utilisation de votre\r\nbase de registre ! "
    "Merci de contacter le concepteur du logiciel.");
const QString runWriteError = QStringLiteral(
    "Ooops ! Un problème est survenu au cours de l'utilisation de votre\r\nbase de registre ! "
    "Merci de contacter le concepteur du logiciel.");
const QString runDeleteError = QStringLiteral(
    "Ooops ! Une erreur est survenue au cours de l'utilisation de votre\r\nbase de registre ! "
    "Merci de contacter le concepteur du logiciel.");

// Builds the 128 characters U+0080 to U+00FF; char16_t can hold 256, so the loop ends rather than
// wrapping as an 8-bit counter would.
QString latin1Range()
{
    QString text;
    for (char16_t c = 128; c <= 255; ++c)
        text += QChar(c);
    return text;
}

// The store on the fake desktop's settings file, password key and autostart entry.
class StoreFixture : public ::testing::Test
{
protected:
    // Declared before the store so it is constructed first, since members are built in declaration
    // order and the store takes references to its parts.
    FakeDesktop fake;
    SettingsStore store { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };

    // Reads through a new file object, a new vault on the key file's path and a new store, so a
    // value only comes back if it really went through disk and the saved key, not a cache in the
    // first store.
    QString readBack(const QString &name)
    {
        IniSettingsFile file(fake.settingsFile.path());
        SodiumVault vault(fake.path(QStringLiteral("data/Molvane/Tarvemo/password.key")));
        SettingsStore fresh(file, vault, fake.autostart, fake.prompts);
        return fresh.ReadSetting(name);
    }

    // Concatenates every file, hidden ones included, in all subfolders; a file that cannot be
    // opened is skipped rather than failing the test.
    QByteArray filesUnder(const QString &folder) const
    {
        QByteArray all;
        QDirIterator it(
            fake.path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
};

} // namespace

// Covers empty text, accents, the whole Latin-1 upper half, characters outside the BMP, INI syntax
// characters and control characters; "04" is stored shifted and "10" goes through the password
// key, as the later tests show.
TEST_F(StoreFixture, TextsComeBackUnchangedThroughTheFile)
{
    const QList<QString> texts {
        QString(),
        QStringLiteral("pop.example.org"),
        QStringLiteral("Élève à l'école, où ça ? Dûment noté : œuvre"),
        latin1Range(),
        QStringLiteral("Vingt caractères ici"),
        QStringLiteral("日本語のメール ✉ 😀 Ελληνικά"),
        QStringLiteral("quotes \" ' and , commas ; semicolons = equals [brackets] \\ back"),
        QStringLiteral("controls \x01\x1f\t\r\n end"),
    };
    for (const QString &name : { QStringLiteral("04"), QStringLiteral("10") }) {
        for (const QString &text : texts) {
            store.WriteSetting(name, text);
            EXPECT_EQ(store.ReadSetting(name), text) << qPrintable(name);
            EXPECT_EQ(readBack(name), text) << qPrintable(name);
        }
    }
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

TEST_F(StoreFixture, ValuesAreScrambledWithTheKeyByte)
{
    // 20061959 % 256 is 7, the byte added to each byte of a plain value.
    EXPECT_EQ(SettingsStore::keyByte(), 20061959 % 256);
    store.WriteSetting(QStringLiteral("02"), QStringLiteral("Autre"));
    const QString stored = QSettings(fake.settingsFile.path(), QSettings::IniFormat)
                               .value(QStringLiteral("02"))
                               .toString();
    // Each byte of "Autre" raised by 7: 'A' (0x41) becomes 'H' (0x48), 'u' (0x75) becomes '|'
    // (0x7C), and so on.
    EXPECT_EQ(stored, QStringLiteral("H|{yl"));
}

// No byte of valid UTF-8 may turn into a zero byte once shifted, or the text would be cut.
TEST(ScrambleKey, NoValidUtf8ByteBecomesZero)
{
    // With key 7, the byte that would wrap to zero is (256 - 7) % 256 = 249 = 0xF9, which is at
    // least 0xF5 and so never appears in UTF-8.
    const int key = SettingsStore::keyByte();
    const int zeroMaker = (256 - key) % 256;
    const bool neverInUtf8 = zeroMaker == 0xC0 || zeroMaker == 0xC1 || zeroMaker >= 0xF5;
    EXPECT_TRUE(neverInUtf8) << key;
}

// Both an absent name and a removed file must read as empty text and show no prompt.
TEST_F(StoreFixture, MissingValueReadsEmptyWithoutMessage)
{
    EXPECT_EQ(store.ReadSetting(QStringLiteral("07")), QString());
    fake.removeSettingsFile();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("02")), QString());
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// Names "02" to "23" are 22 values, so 22 identical warnings are expected, one per failed write.
TEST_F(StoreFixture, SavingToAMissingFileShowsTheWriteErrorOncePerValue)
{
    fake.removeSettingsFile();
    for (int value = 2; value <= 23; ++value)
        store.WriteSetting(
            QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')), QStringLiteral("x"));
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning), QStringList(22, writeError));
    EXPECT_FALSE(QFile::exists(fake.settingsFile.path())) << "the store never creates its file";
}

// Each name gets a fresh prompt list, so the check below sees exactly one warning per read.
TEST_F(StoreFixture, NonStringEntryShowsTheReadErrorOnceAndReadsEmpty)
{
    QFile file(fake.settingsFile.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QSettings reads an unquoted comma list as a string list and the @-forms as a variant and a
    // byte array, so none of the three entries is a plain string.
    file.write("[General]\n02=a, b\n03=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n04=@ByteArray(xyz)\n");
    file.close();
    for (const char *name : { "02", "03", "04" }) {
        fake.prompts.shown.clear();
        EXPECT_EQ(store.ReadSetting(QLatin1String(name)), QString()) << name;
        EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning), QStringList { readError }) << name;
    }
}

// The names "10", "14" and "18" go through the password key; the password must appear under
// neither folder in UTF-8, Latin-1, lower or upper hex, or the key-byte shifted form.
TEST_F(StoreFixture, PasswordsNeverAppearInClear)
{
    const QString password = QStringLiteral("s3cret-Pässwörd");
    store.WriteSetting(QStringLiteral("10"), password);
    store.WriteSetting(QStringLiteral("14"), password);
    store.WriteSetting(QStringLiteral("18"), password);
    const QByteArray onDisk
        = filesUnder(QStringLiteral("config")) + filesUnder(QStringLiteral("data"));
    for (const QByteArray &form : { password.toUtf8(), password.toLatin1(),
             password.toUtf8().toHex(), password.toUtf8().toHex().toUpper(),
             SettingsStore::scramble(password.toUtf8()).toUtf8() })
        EXPECT_FALSE(onDisk.contains(form)) << form.constData();
    EXPECT_EQ(store.ReadSetting(QStringLiteral("14")), password);
}

// 0x0777 keeps the user, group and other bits and drops Qt's owner bits, so the key must be
// read-write for the user only and its folder also searchable by the user only.
TEST_F(StoreFixture, KeyAndSettingsFilesAreOwnerOnly)
{
    store.WriteSetting(QStringLiteral("10"), QStringLiteral("pw"));
    const QString key = fake.path(QStringLiteral("data/Molvane/Tarvemo/password.key"));
    EXPECT_EQ(QFile::permissions(key) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QFileDevice::Permissions folder = QFile::permissions(QFileInfo(key).absolutePath());
    EXPECT_EQ(
        folder & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // The settings file is narrowed first; saving a value must not widen it to group or others
    // again.
    QFile::setPermissions(
        fake.settingsFile.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    store.WriteSetting(QStringLiteral("04"), QStringLiteral("Nom"));
    EXPECT_EQ(QFile::permissions(fake.settingsFile.path()) & 0x0777,
        QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// A value sealed with this user's key must read empty under another key and whenever its stored
// text is damaged, and none of these cases may warn.
TEST_F(StoreFixture, ForeignOrDamagedPasswordsReadEmpty)
{
    store.WriteSetting(QStringLiteral("10"), QStringLiteral("mine"));
    const QString stored = QSettings(fake.settingsFile.path(), QSettings::IniFormat)
                               .value(QStringLiteral("10"))
                               .toString();

    QTemporaryDir otherHome;
    SodiumVault otherUser(otherHome.filePath(QStringLiteral("key")));
    IniSettingsFile file(fake.settingsFile.path());
    SettingsStore otherStore(file, otherUser, fake.autostart, fake.prompts);
    // Gives the other vault a key of its own, so the read below fails on a different key rather
    // than on a missing one.
    otherUser.protect("their own key is made now");
    EXPECT_EQ(otherStore.ReadSetting(QStringLiteral("10")), QString());

    // Replacing a stored character with 'a' ('Z' + 7) yields 'Z' once unshifted, which is not a
    // hexadecimal digit.
    const QList<QString> damaged {
        stored.left(stored.size() - 2), // truncated
        QString(stored).replace(5, 1, QChar(u'Z' + 7)), // not hexadecimal
        SettingsStore::scramble("00112233"), // too short to be sealed
        SettingsStore::scramble(QByteArray(80, 'A')), // sealed with nothing
    };
    for (const QString &value : damaged) {
        QSettings(fake.settingsFile.path(), QSettings::IniFormat)
            .setValue(QStringLiteral("10"), value);
        EXPECT_EQ(store.ReadSetting(QStringLiteral("10")), QString());
    }
    EXPECT_TRUE(fake.prompts.shown.isEmpty());
}

// Deleting an entry that is already gone, loudly or silently, must stay quiet; once both
// operations fail, only the write and the non-silent delete warn, giving two prompts from three
// calls.
TEST_F(StoreFixture, AutostartEntryIsWrittenAndDeleted)
{
    store.WriteRunValue(QStringLiteral("/opt/tarvemo/bin/tarvemo"));
    EXPECT_TRUE(fake.autostart.present);
    store.DeleteRunValue();
    EXPECT_FALSE(fake.autostart.present);
    store.DeleteRunValue();
    store.DeleteRunValueSilently();
    EXPECT_TRUE(fake.prompts.shown.isEmpty());

    fake.autostart.failWrite = true;
    fake.autostart.failRemove = true;
    store.WriteRunValue(QStringLiteral("/x"));
    store.DeleteRunValue();
    store.DeleteRunValueSilently();
    EXPECT_EQ(fake.prompts.texts(Prompts::Kind::Warning),
        (QStringList { runWriteError, runDeleteError }));
}

// Whatever the settings file holds, reading never crashes; texts come back as far as they can.
TEST_F(StoreFixture, DamagedSettingsFilesAreReadWithoutCrashing)
{
    store.WriteSetting(QStringLiteral("08"), QStringLiteral("Compte"));
    QFile file(fake.settingsFile.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    // A fixed byte pattern, so the binary case is the same on every run.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) & 0xff);
    const QList<QByteArray> contents {
        good.left(good.size() / 2),
        binary,
        QByteArray("[General]\n08=\xff\xfe\xc3(\x80 latin \xe9t\xe9\n"),
        QByteArray("[General\n08\n=\n[[[\n"),
        QByteArray("[General]\n08=") + QByteArray(8 * 1024 * 1024, 'h') + "\n",
    };
    for (const QByteArray &content : contents) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        for (int value = 2; value <= 23; ++value)
            store.ReadSetting(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
    }
    // The last content left "08" as 8 MiB of 'h'; 'h' (0x68) less the key byte 7 is 'a' (0x61), so
    // the huge value must still come back whole.
    EXPECT_EQ(store.ReadSetting(QStringLiteral("08")), QString(8 * 1024 * 1024, u'a'));
}
