#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// Opening documents and starting programs, never through a command interpreter.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual bool openDocument(const QString &path) = 0;
    // Opens a web page in the user's browser.
    virtual bool openUrl(const QUrl &url) = 0;
    // A bare name is looked up on PATH, then without a trailing ".exe".
    virtual bool startProgram(const QString &program) = 0;
    // Starts the program of an installed desktop entry ("thunderbird.desktop"), with no file.
    virtual bool startApplication(const QString &desktopEntry) = 0;
    // The desktop entry of the desktop's default mail program (its mailto handler); empty when
    // there is none.
    virtual QString defaultMailApplication() = 0;
};

class DesktopShell final : public Shell
{
public:
    static QString resolveProgram(const QString &program);
    // Where desktop entries are installed, Flatpak's and Snap's exports included.
    static QStringList applicationFolders();

    bool openDocument(const QString &path) override;
    bool openUrl(const QUrl &url) override;
    bool startProgram(const QString &program) override;
    bool startApplication(const QString &desktopEntry) override;
    QString defaultMailApplication() override;
};
