#include "platform/files/PasswordVault.h"

#include "platform/files/PrivateFiles.h"

#include <QFile>

#include <sodium.h>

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

std::optional<QByteArray> SodiumVault::loadKey() const
{
    QFile file(m_keyPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> SodiumVault::loadOrCreateKey()
{
    if (auto key = loadKey())
        return key;
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    if (!writePrivateFile(m_keyPath, key))
        return std::nullopt;
    return key;
}

std::optional<QByteArray> SodiumVault::protect(const QByteArray &secret)
{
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
    const auto key = loadKey();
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
