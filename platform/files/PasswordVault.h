#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class SodiumLibrary;

// Per-user protection of secrets at rest: only this user's key turns protected bytes back.
class PasswordVault
{
public:
    virtual ~PasswordVault() = default;
    virtual std::optional<QByteArray> protect(const QByteArray &secret) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray &sealed) = 0;
    // Why the last protect failed, for the user; empty when it did not.
    virtual QString problem() const = 0;
    // What the last read of the key found wrong (the key ignored, or set back to 0600), for the
    // user; empty when nothing.
    virtual QString keyWarning() const = 0;
};

// libsodium secretbox with a random key kept in the user's data folder (folder 0700, file 0600);
// the library is opened for each protect or unprotect and closed after it.
class SodiumVault final : public PasswordVault
{
public:
    explicit SodiumVault(QString keyPath = defaultKeyPath());

    static QString defaultKeyPath();

    std::optional<QByteArray> protect(const QByteArray &secret) override;
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override;
    QString problem() const override { return m_problem; }
    QString keyWarning() const override { return m_lastWarning; }

private:
    struct LoadedKey
    {
        std::optional<QByteArray> key;
        bool mayCreate = false; // there is no key yet, or only the empty file of a failed write
    };

    LoadedKey loadKey();
    std::optional<QByteArray> loadOrCreateKey(const SodiumLibrary &sodium);

    QString m_keyPath;
    QString m_problem;
    QString m_lastWarning;
};
