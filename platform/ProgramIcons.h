#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

// The pictures of a program file, in the two sizes the settings window and the tray use.
struct ProgramPictures
{
    QPixmap large; // 32 x 32
    QPixmap small; // 16 x 16
};

class ProgramIcons
{
public:
    virtual ~ProgramIcons() = default;
    virtual std::optional<ProgramPictures> picturesOf(const QString &programPath) = 0;
};

// The icon of the desktop entry whose Exec runs the program, else the file type's icon.
class DesktopProgramIcons final : public ProgramIcons
{
public:
    std::optional<ProgramPictures> picturesOf(const QString &programPath) override;
    static QString desktopEntryIcon(const QString &programPath);
};
