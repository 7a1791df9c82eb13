#pragma once

#include <QString>

// The per-user file that holds the program's named string values.
// The file is made by installation; the program never creates it.
class SettingsFile
{
public:
    enum class Status { Ok, Missing, NotString };
    struct Entry
    {
        Status status = Status::Missing;
        QString text;
    };

    virtual ~SettingsFile() = default;

    virtual bool exists() const = 0;
    virtual bool contains(const QString &name) const = 0;
    virtual Entry read(const QString &name) const = 0;
    // False when the file is missing or cannot be written.
    virtual bool write(const QString &name, const QString &text) = 0;
};

class IniSettingsFile final : public SettingsFile
{
public:
    explicit IniSettingsFile(QString path = defaultPath());

    static QString defaultPath();
    QString path() const { return m_path; }

    bool exists() const override;
    bool contains(const QString &name) const override;
    Entry read(const QString &name) const override;
    bool write(const QString &name, const QString &text) override;

private:
    QString m_path;
};
