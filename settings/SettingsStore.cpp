/*
 * Reads and writes each stored settings value through the settings file, shifting every byte by
 * one key byte. For the password and renewal-token names it also seals the UTF-8 text with the
 * password vault and stores it as upper-case hex before shifting; reading undoes these steps in
 * reverse order. Failures of the file, the vault or the autostart entry are told through prompts,
 * except in the Silently variants, and the vault's key warning at most once per store.
 */
#include "settings/SettingsStore.h"

#include "platform/files/PasswordVault.h"
#include "platform/files/SettingsFile.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/Autostart.h"

#include <algorithm>

namespace {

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

const QString passwordKeyError
    = QStringLiteral("Impossible d'enregistrer les mots de passe : la clé qui les protège "
                     "ne peut pas être écrite ou lue.\r\n");

// Rejects text that cannot be whole hex bytes before fromHex sees it: "ABC" fails on its odd
// length, "0G" on its second character.
bool isHexText(const QByteArray &text)
{
    return text.size() % 2 == 0 && std::all_of(text.cbegin(), text.cend(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
}

} // namespace

SettingsStore::SettingsStore(
    SettingsFile &file, PasswordVault &vault, Autostart &autostart, Prompts &prompts)
    : m_file(file)
    , m_vault(vault)
    , m_autostart(autostart)
    , m_prompts(prompts)
{ }

quint8 SettingsStore::keyByte()
{
    // Parses the whole digit string on each call and keeps its low byte; scramble and unscramble
    // use the same byte, so they invert each other.
    return static_cast<quint8>(QByteArray(ScrambleKey).toLongLong() & 0xff);
}

QString SettingsStore::scramble(const QByteArray &bytes)
{
    // One QChar per byte, holding the byte plus the key byte modulo 256.
    QString stored(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        stored[i] = QChar(static_cast<quint8>(static_cast<quint8>(bytes[i]) + keyByte()));
    return stored;
}

QByteArray SettingsStore::unscramble(const QString &stored)
{
    // Text from the first zero character on is dropped; with none, indexOf gives -1 and left(-1)
    // keeps the whole text.
    const QString text = stored.left(stored.indexOf(QChar(0)));
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<quint8>(text[i].unicode() - keyByte()));
    return bytes;
}

bool SettingsStore::isPasswordName(const QString &name)
{
    // Only these names' values go through the vault: the password and the renewal token of each
    // account.
    return std::ranges::any_of(SettingsKeys::Accounts,
               [&name](const SettingsKeys::Account &account) { return name == account.password; })
        || std::ranges::any_of(SettingsKeys::SignIns,
            [&name](const SettingsKeys::SignIn &signIn) { return name == signIn.refreshToken; });
}

QString SettingsStore::ReadSetting(const QString &Name)
{
    const SettingsFile::Entry entry = m_file.read(Name);
    // A value stored as something other than text is told to the user and read as empty.
    if (entry.status == SettingsFile::Status::NotString) {
        m_prompts.warning(readError);
        return {};
    }
    const QByteArray bytes = unscramble(entry.text);
    // An empty secret was written unsealed, so it reads back as empty text without the vault.
    if (isPasswordName(Name) && !bytes.isEmpty())
        return unprotectPassword(bytes);
    return QString::fromUtf8(bytes);
}

QString SettingsStore::unprotectPassword(const QByteArray &hexText)
{
    // Text that is not whole hex bytes, or that the vault cannot open, reads as an empty password.
    if (!isHexText(hexText))
        return {};
    const auto secret = m_vault.unprotect(QByteArray::fromHex(hexText));
    // Asked after each unprotect call, whether or not it opened the secret.
    tellKeyWarning();
    return secret ? QString::fromUtf8(*secret) : QString();
}

// An ignored key leaves every stored password unreadable and the accounts unwatched: the user
// must learn why, once a run (each settings window reads the passwords again).
void SettingsStore::tellKeyWarning()
{
    const QString warning = m_vault.keyWarning();
    if (warning.isEmpty() || m_keyWarningTold)
        return;
    // Set before the prompt, so later calls stay silent.
    m_keyWarningTold = true;
    m_prompts.warning(warning);
}

void SettingsStore::WriteSetting(const QString &Name, const QString &Text)
{
    if (!WriteSettingSilently(Name, Text))
        m_prompts.warning(writeError);
}

bool SettingsStore::WriteSettingSilently(const QString &Name, const QString &Text)
{
    QByteArray bytes = Text.toUtf8();
    // Empty secrets are stored empty, as the read side expects.
    if (isPasswordName(Name) && !bytes.isEmpty()) {
        const auto sealed = m_vault.protect(bytes);
        // A vault failure writes nothing and reports false.
        if (!sealed)
            return false;
        bytes = sealed->toHex().toUpper();
    }
    return m_file.write(Name, scramble(bytes));
}

bool SettingsStore::PasswordsCanBeSaved(const QStringList &passwords)
{
    const bool noneTyped = std::all_of(
        passwords.cbegin(), passwords.cend(), [](const QString &text) { return text.isEmpty(); });
    // Protecting an empty input probes whether the key can be read or made; when no password is
    // typed, the probe is skipped.
    if (noneTyped || m_vault.protect({}))
        return true;
    m_prompts.warning(passwordKeyError + m_vault.problem());
    return false;
}

void SettingsStore::WriteRunValue(const QString &programPath)
{
    if (!m_autostart.write(programPath))
        m_prompts.warning(runWriteError);
}

void SettingsStore::DeleteRunValue()
{
    if (!m_autostart.remove())
        m_prompts.warning(runDeleteError);
}

void SettingsStore::DeleteRunValueSilently()
{
    // Its result is ignored and nothing is told.
    m_autostart.remove();
}
