#include "platform/files/PasswordVault.h"

#include "platform/files/PrivateFiles.h"

#include <QLoggingCategory>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcVault, "tarvemo.settings", QtWarningMsg)

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

SodiumVault::SodiumVault(QString keyPath)
    : m_keyPath(std::move(keyPath))
{ }

QString SodiumVault::defaultKeyPath()
{
    return privateDataFolder() + QStringLiteral("/password.key");
}

// A key file that cannot be trusted is not used, and it is never replaced: the passwords it
// protects would be lost with it.
SodiumVault::LoadedKey SodiumVault::loadKey()
{
    const PrivateRead read = readPrivateFile(m_keyPath, crypto_secretbox_KEYBYTES, Secrecy::Secret);
    if (!read.warning.isEmpty() && read.warning != m_lastWarning)
        qCWarning(lcVault).noquote() << read.warning;
    m_lastWarning = read.warning;
    if (read.status == PrivateRead::Status::Refused) {
        m_problem = read.warning;
        return { std::nullopt, false };
    }
    if (read.content.size() == crypto_secretbox_KEYBYTES)
        return { read.content, false };
    if (!read.content.isEmpty()) {
        m_problem = QStringLiteral("%1 n'est pas une clé").arg(m_keyPath);
        return { std::nullopt, false };
    }
    return { std::nullopt, true };
}

std::optional<QByteArray> SodiumVault::loadOrCreateKey()
{
    const LoadedKey loaded = loadKey();
    if (loaded.key || !loaded.mayCreate)
        return loaded.key;
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    const PrivateWrite write = writePrivateFile(m_keyPath, key);
    if (!write.written) {
        m_problem = write.reason;
        qCWarning(lcVault).noquote() << "the password key is not saved:" << write.reason;
        return std::nullopt;
    }
    return key;
}

std::optional<QByteArray> SodiumVault::protect(const QByteArray &secret)
{
    m_problem.clear();
    if (!sodiumReady())
        return std::nullopt;
    const auto key = loadOrCreateKey();
    if (!key)
        return std::nullopt;
    QByteArray sealed(
        crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char *>(secret.constData()),
        static_cast<unsigned long long>(secret.size()), nonce,
        reinterpret_cast<const unsigned char *>(key->constData()));
    return sealed;
}

std::optional<QByteArray> SodiumVault::unprotect(const QByteArray &sealed)
{
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!sodiumReady() || sealed.size() < overhead)
        return std::nullopt;
    const auto key = loadKey().key;
    if (!key)
        return std::nullopt;
    QByteArray secret(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(secret.data()),
            nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char *>(key->constData()))
        != 0)
        return std::nullopt;
    return secret;
}
