#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Per-user protection of secrets at rest: only this user's key turns protected bytes back.
class PasswordVault
{
public:
    virtual ~PasswordVault() = default;
    virtual std::optional<QByteArray> protect(const QByteArray &secret) = 0;
    virtual std::optional<QByteArray> unprotect(const QByteArray &sealed) = 0;
};

// libsodium secretbox with a random key kept in the user's data folder (folder 0700, file 0600).
class SodiumVault final : public PasswordVault
{
public:
    explicit SodiumVault(QString keyPath = defaultKeyPath());

    static QString defaultKeyPath();

    std::optional<QByteArray> protect(const QByteArray &secret) override;
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override;

private:
    std::optional<QByteArray> loadKey() const;
    std::optional<QByteArray> loadOrCreateKey();

    QString m_keyPath;
};
