#pragma once

// Recorders and fakes of the desktop services, for widget tests: each records what the program
// asked of it and answers as the test tells it to.

#include "platform/Desktop.h"
#include "platform/accounts/OnlineAccounts.h"
#include "platform/accounts/ProviderSignIn.h"
#include "platform/files/PasswordVault.h"
#include "platform/files/SettingsFile.h"
#include "platform/notices/DesktopNotifications.h"
#include "platform/notices/Prompts.h"
#include "platform/notices/Taskbar.h"
#include "platform/programs/Autostart.h"
#include "platform/programs/ProgramIcons.h"
#include "platform/programs/ProgramOutput.h"
#include "platform/programs/Shell.h"
#include "platform/session/NetworkState.h"
#include "platform/session/SleepWatch.h"
#include "platform/sound/Sound.h"
#include "platform/tray/ScreenColour.h"
#include "platform/tray/TrayHost.h"
#include "platform/ui/FileChooser.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <optional>

// Records every message box and answers from a queue ("OK" and "&Oui" when the queue is empty);
// the boxes that hold nothing up go to a list of their own.
class PromptRecorder final : public Prompts
{
public:
    struct Shown
    {
        Kind kind;
        QString text;
        bool operator==(const Shown &) const = default;
    };

    bool show(Kind kind, const QString &text) override;
    void notify(Kind kind, const QString &text) override { notified.append({ kind, text }); }
    QStringList texts(Kind kind) const;

    QList<Shown> shown;
    QList<Shown> notified;
    QList<bool> answers;
};

// Wraps a real INI settings file and records each write, in order.
class SettingsFileRecorder final : public SettingsFile
{
public:
    explicit SettingsFileRecorder(const QString &path);

    bool exists() const override { return m_file.exists(); }
    bool contains(const QString &name) const override { return m_file.contains(name); }
    Entry read(const QString &name) const override { return m_file.read(name); }
    bool write(const QString &name, const QString &text) override;

    QString path() const { return m_file.path(); }
    QStringList writtenNames() const;

    QList<QPair<QString, QString>> writes; // name and stored (scrambled) text

private:
    IniSettingsFile m_file;
};

// The autostart entry as a flag; calls are recorded as "write <path>" and "remove".
class AutostartRecorder final : public Autostart
{
public:
    bool write(const QString &programPath) override;
    bool remove() override;

    QStringList calls;
    bool present = false;
    QString program;
    bool failWrite = false;
    bool failRemove = false;
};

class ShellRecorder final : public Shell
{
public:
    bool openDocument(const QString &path) override;
    // Records the page, then hands it to the stand-in browser, if any.
    bool openUrl(const QUrl &url) override;
    bool startProgram(const QString &program) override;
    // Starts the entries listed in `installedApplications` alone.
    bool startApplication(const QString &desktopEntry) override;
    QString defaultMailApplication() override { return mailApplication; }

    QStringList opened;
    QList<QUrl> openedUrls;
    std::function<void(const QUrl &url)> browser;
    QStringList started;
    QStringList applicationsTried;
    QStringList installedApplications;
    QString mailApplication;
    bool openResult = true;
    bool startResult = true;
};

class SoundRecorder final : public Sound
{
public:
    void play(const QString &path) override { played << path; }
    void playAlongside(const QString &path) override
    {
        played << path;
        playedAlongside << path;
    }

    QStringList played;
    QStringList playedAlongside; // the part of `played` that cut nothing off
};

// A notification area that is always there unless told otherwise.
class TrayRecorder final : public TrayHost
{
public:
    struct State
    {
        QIcon icon;
        QString tip;
    };
    struct Balloon
    {
        QString title;
        QString text;
        bool warning;
    };

    bool add(const QIcon &icon, const QString &tip) override;
    bool modify(const QIcon &icon, const QString &tip) override;
    bool remove() override;
    bool available() const override { return trayAvailable; }
    bool balloonsAvailable() const override { return balloons; }
    void showBalloon(const QString &title, const QString &text, bool warning) override;
    QRect geometry() const override { return iconGeometry; }
    void setMenu(QMenu *newMenu) override { menu = newMenu; }

    void doubleClick() { Q_EMIT doubleClicked(); }
    void middleClick() { Q_EMIT secondaryActivated(); }
    void clickBalloon() { Q_EMIT balloonClicked(); }

    bool trayAvailable = true;
    bool balloons = true;
    QRect iconGeometry;
    QMenu *menu = nullptr;
    bool shown = false;
    QList<State> updates; // every add and modify, in order
    QList<Balloon> balloonsShown;
    int removals = 0;
};

class FixedScreenColour final : public ScreenColour
{
public:
    QColor underTray(const QRect &) override
    {
        ++asked;
        return colour;
    }

    QColor colour = Qt::white;
    int asked = 0; // how many times the colour behind the tray was read
};

class FixedTaskbar final : public Taskbar
{
public:
    TaskbarPosition position() const override { return where; }

    TaskbarPosition where;
};

// Pictures per program path; records every path asked about.
class ProgramIconsRecorder final : public ProgramIcons
{
public:
    std::optional<ProgramPictures> picturesOf(const QString &programPath) override;

    QHash<QString, ProgramPictures> pictures;
    QStringList asked;
};

// Answers open-file requests from a queue (a cancel when it is empty) and records each request.
class FileChooserRecorder final : public FileChooser
{
public:
    struct Request
    {
        QString title;
        QString filter;
        QString folder;
    };

    std::optional<QString> chooseFile(QWidget *parent, const QString &title, const QString &filter,
        const QString &folder) override;

    QList<std::optional<QString>> answers;
    QList<Request> requests;
};

// A wake-up from suspend, on the test's word.
class SleepRecorder final : public SleepWatch
{
    Q_OBJECT
public:
    void resume() { Q_EMIT resumed(); }
};

// The network's state as the test sets it; unknown until then, as without a network manager.
class NetworkRecorder final : public NetworkState
{
    Q_OBJECT
public:
    Reach reach() const override { return state; }
    void set(Reach newState)
    {
        state = newState;
        Q_EMIT changed();
    }

    Reach state = Reach::Unknown;
};

// A notification server that is there when told so; records every notice and can click the
// last one or report it as not shown.
class NotificationsRecorder final : public DesktopNotifications
{
public:
    bool serverAvailable() const override { return server; }
    void show(const Notice &notice) override { shown.append(notice); }
    void close() override { ++closed; }

    void click() { Q_EMIT clicked(); }
    void failLast() { Q_EMIT failed(); }

    bool server = false;
    QList<Notice> shown;
    int closed = 0; // calls of close()
};

// Runs each program for real (tests name scripts of their own) and records its command line.
class ProgramOutputRecorder final : public ProgramOutput
{
public:
    void run(const QString &commandLine, std::chrono::milliseconds limit, QObject *context,
        Done done) override
    {
        commandLines.append(commandLine);
        m_programs.run(commandLine, limit, context, std::move(done));
    }

    QStringList commandLines;

private:
    ProcessOutput m_programs;
};

// The desktop's online accounts as the test sets them: each call answers from the event loop
// with what is set at that moment, and records what it was asked.
class FakeOnlineAccounts final : public OnlineAccounts
{
public:
    void listMailAccounts(QObject *context, Listed listed) override;
    void secret(const QString &id, QObject *context, SecretReady ready) override;

    QList<MailAccount> accounts;
    QString listFailure; // when set, every call fails with it
    QHash<QString, QString> secrets; // by account id
    QHash<QString, QString> secretFailures; // by account id, in place of its secret
    int listings = 0;
    QStringList secretsAsked; // the ids, one per call
};

// Answers each sign-in and each renewal with the next scripted result (a failure when none is
// left), from the event loop, or passes it on to a real sign-in; records what was asked.
class ProviderSignInRecorder final : public ProviderSignIn
{
public:
    bool isAvailable(Provider provider) const override
    {
        return through ? through->isAvailable(provider) : available.contains(provider);
    }
    void signIn(Provider provider, QObject *context, SignInDone done) override;
    void renew(
        Provider provider, const QString &refreshToken, QObject *context, RenewDone done) override;

    ProviderSignIn *through = nullptr;
    QList<Provider> available { Provider::Microsoft, Provider::Google };
    QList<SignedIn> signIns;
    QList<Renewed> renewals;
    QList<Provider> signInsAsked;
    QList<QPair<Provider, QString>> renewalsAsked; // with the renewal token given
};

// Every desktop service faked, in a private temporary folder that also holds the settings file
// (created empty, as installation does) and the password key.
struct FakeDesktop
{
    FakeDesktop();

    Desktop desktop() { return lend(*this); }
    QString path(const QString &relative) const { return folder.filePath(relative); }
    // Creates a file (and its folders) under the temporary folder and returns its full path.
    QString makeFile(const QString &relative, const QByteArray &content = "x") const;
    void removeSettingsFile() const;

    QTemporaryDir folder;
    PromptRecorder prompts;
    SettingsFileRecorder settingsFile;
    SodiumVault vault;
    AutostartRecorder autostart;
    ShellRecorder shell;
    SoundRecorder sound;
    TrayRecorder tray;
    FixedScreenColour screenColour;
    FixedTaskbar taskbar;
    ProgramIconsRecorder programIcons;
    FileChooserRecorder fileChooser;
    SleepRecorder sleep;
    NetworkRecorder network;
    NotificationsRecorder notifications;
    ProgramOutputRecorder programOutput;
    FakeOnlineAccounts onlineAccounts;
    ProviderSignInRecorder providerSignIn;
};

// A plain picture of one colour, to tell pictures apart in tests.
QPixmap colourPicture(const QColor &colour, int size);
// Pixel equality of two pictures, whatever their storage format.
bool samePicture(const QPixmap &a, const QPixmap &b);
