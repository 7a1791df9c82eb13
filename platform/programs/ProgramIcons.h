#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

// The pictures of a program file, in the two sizes the settings window and the tray use.
struct ProgramPictures
{
    QPixmap large; // 32 x 32
    QPixmap small; // 16 x 16
    QIcon icon = {}; // every size the icon has, with its theme name when it comes from the theme
};

class ProgramIcons
{
public:
    virtual ~ProgramIcons() = default;
    virtual std::optional<ProgramPictures> picturesOf(const QString &programPath) = 0;
};

// The icon of the desktop entry whose Exec runs the program. A program without one (a script,
// a program the desktop does not list) has no picture of its own: the file type's icon would
// be a blank page, which says nothing about mail.
class DesktopProgramIcons final : public ProgramIcons
{
public:
    std::optional<ProgramPictures> picturesOf(const QString &programPath) override;
    static QString desktopEntryIcon(const QString &programPath);
};
