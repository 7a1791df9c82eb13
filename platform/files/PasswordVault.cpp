/*
 * Seals and opens secrets with libsodium's secretbox under a per-user key file. Each protect or
 * unprotect loads the library through SodiumLibrary, which resolves the five functions it needs
 * and runs sodium_init, and then reads the key through readPrivateFile. Protect may create and
 * save a new key with writePrivateFile; unprotect never does. A sealed value is laid out as the
 * nonce, then the MAC and ciphertext that crypto_secretbox_easy writes. m_problem and
 * m_lastWarning keep the latest failure and key warning for problem() and keyWarning().
 */
#include "platform/files/PasswordVault.h"

#include "platform/files/PrivateFiles.h"

#include <QLibrary>
#include <QLoggingCategory>

// For the sizes and the function types: the library itself is opened where it is used.
#include <sodium.h>

Q_LOGGING_CATEGORY(lcVault, "tarvemo.settings", QtWarningMsg)

// libsodium, opened for one use of the vault and closed after it: the passwords are read at
// start and sealed at a save, and nothing of the library need stay in memory in between.
class SodiumLibrary
{
public:
    // QLibrary's second argument is the library's major version, so on Unix the file looked for is
    // libsodium.so.23.
    SodiumLibrary()
        : m_library(QStringLiteral("sodium"), 23)
    {
        const auto init = resolve<decltype(&sodium_init)>("sodium_init");
        keygen = resolve<decltype(&crypto_secretbox_keygen)>("crypto_secretbox_keygen");
        random = resolve<decltype(&randombytes_buf)>("randombytes_buf");
        seal = resolve<decltype(&crypto_secretbox_easy)>("crypto_secretbox_easy");
        open = resolve<decltype(&crypto_secretbox_open_easy)>("crypto_secretbox_open_easy");
        // The && chain calls init only when every symbol resolved; sodium_init gives 0, or 1 when
        // already initialised, and a negative value on failure.
        m_ready = init && keygen && random && seal && open && init() >= 0;
        if (!m_ready)
            qCWarning(lcVault).noquote() << "libsodium cannot be used:" << m_library.errorString();
    }
    // Unloading in the destructor means the library stays mapped only for one protect or unprotect
    // call.
    ~SodiumLibrary() { m_library.unload(); }
    SodiumLibrary(const SodiumLibrary &) = delete;
    SodiumLibrary &operator=(const SodiumLibrary &) = delete;

    bool ready() const { return m_ready; }

    decltype(&crypto_secretbox_keygen) keygen = nullptr;
    decltype(&randombytes_buf) random = nullptr;
    decltype(&crypto_secretbox_easy) seal = nullptr;
    decltype(&crypto_secretbox_open_easy) open = nullptr;

private:
    // A missing symbol resolves to null, which the readiness check in the constructor catches.
    template <typename Function> Function resolve(const char *name)
    {
        return reinterpret_cast<Function>(m_library.resolve(name));
    }

    QLibrary m_library;
    bool m_ready = false;
};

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
    // Read as a secret, so a key readable by group or others is set back to 0600; a file larger
    // than one key is refused.
    const PrivateRead read = readPrivateFile(m_keyPath, crypto_secretbox_KEYBYTES, Secrecy::Secret);
    // The same warning is logged once across repeated loads; m_lastWarning is cleared whenever a
    // read finds nothing wrong.
    if (!read.warning.isEmpty() && read.warning != m_lastWarning)
        qCWarning(lcVault).noquote() << read.warning;
    m_lastWarning = read.warning;
    if (read.status == PrivateRead::Status::Refused) {
        m_problem = read.warning;
        return { std::nullopt, false };
    }
    if (read.content.size() == crypto_secretbox_KEYBYTES)
        return { read.content, false };
    // Any other nonempty file (only a shorter one can get here) is not a key: it is neither used
    // nor overwritten.
    if (!read.content.isEmpty()) {
        m_problem = QStringLiteral("%1 n'est pas une clé").arg(m_keyPath);
        return { std::nullopt, false };
    }
    // Only a missing or empty file reaches here, the one case where a new key may be made.
    return { std::nullopt, true };
}

std::optional<QByteArray> SodiumVault::loadOrCreateKey(const SodiumLibrary &sodium)
{
    const LoadedKey loaded = loadKey();
    // A refused or malformed key file gives nullopt here without any attempt to create a key.
    if (loaded.key || !loaded.mayCreate)
        return loaded.key;
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    sodium.keygen(reinterpret_cast<unsigned char *>(key.data()));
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
    // Cleared first so that problem() reports only this call's failure.
    m_problem.clear();
    const SodiumLibrary sodium;
    if (!sodium.ready())
        return std::nullopt;
    const auto key = loadOrCreateKey(sodium);
    if (!key)
        return std::nullopt;
    // Example: a 10-byte secret seals to 24 + 16 + 10 = 50 bytes (nonce, MAC, ciphertext).
    QByteArray sealed(
        crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A fresh random nonce for each seal, kept at the front of the output so unprotect can read it
    // back.
    sodium.random(nonce, crypto_secretbox_NONCEBYTES);
    sodium.seal(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char *>(secret.constData()),
        static_cast<unsigned long long>(secret.size()), nonce,
        reinterpret_cast<const unsigned char *>(key->constData()));
    return sealed;
}

std::optional<QByteArray> SodiumVault::unprotect(const QByteArray &sealed)
{
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Nothing shorter than nonce plus MAC can be a sealed value; an empty secret seals to exactly
    // the overhead and opens to empty bytes.
    if (sealed.size() < overhead)
        return std::nullopt;
    const SodiumLibrary sodium;
    if (!sodium.ready())
        return std::nullopt;
    // Only reads the key: with no key there is nothing to open, so none is made.
    const auto key = loadKey().key;
    if (!key)
        return std::nullopt;
    QByteArray secret(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The length given is MAC plus ciphertext; a nonzero result means the MAC did not verify, from
    // a different key or changed bytes, and nothing is returned.
    if (sodium.open(reinterpret_cast<unsigned char *>(secret.data()),
            nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char *>(key->constData()))
        != 0)
        return std::nullopt;
    return secret;
}
