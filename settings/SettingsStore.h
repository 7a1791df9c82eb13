#pragma once

#include "settings/SettingsKeys.h"

#include <QString>
#include <QStringList>

class Autostart;
class PasswordVault;
class Prompts;
class SettingsFile;

// The only access to the stored settings (named in SettingsKeys.h) and to the autostart entry.
// Values are kept scrambled; the three passwords and the renewal tokens of the providers'
// sign-in are also protected for this user.
class SettingsStore
{
public:
    // Eight decimal digits; only the low byte is used. That byte (7) is chosen so that no byte of
    // valid UTF-8 becomes a zero byte once shifted, so no stored text is ever cut short.
    static constexpr const char ScrambleKey[] = "20061959";

    SettingsStore(SettingsFile &file, PasswordVault &vault, Autostart &autostart, Prompts &prompts);

    QString ReadSetting(const QString &Name);
    void WriteSetting(const QString &Name, const QString &Text);
    // Writes one value as WriteSetting does, but tells nothing: false when it could not, for
    // a caller that must not hold a check with a box.
    bool WriteSettingSilently(const QString &Name, const QString &Text);
    // Before anything is saved: false, after telling the user why, when the key that protects
    // passwords can be neither read nor made, so that no typed password is lost.
    bool PasswordsCanBeSaved(const QStringList &passwords);

    void WriteRunValue(const QString &programPath);
    void DeleteRunValue();
    void DeleteRunValueSilently();

    static quint8 keyByte();
    static QString scramble(const QByteArray &bytes);
    static QByteArray unscramble(const QString &stored);
    static bool isPasswordName(const QString &name);

private:
    QString unprotectPassword(const QByteArray &hexText);
    void tellKeyWarning();

    SettingsFile &m_file;
    PasswordVault &m_vault;
    Autostart &m_autostart;
    Prompts &m_prompts;
    bool m_keyWarningTold = false;
};
