#pragma once

class Autostart;
class OnlineAccounts;
class ProviderSignIn;
class DesktopNotifications;
class FileChooser;
class PasswordVault;
class ProgramIcons;
class ProgramOutput;
class ProviderSignIn;
class Prompts;
class ScreenColour;
class SettingsFile;
class Shell;
class Sound;
class Taskbar;
class TrayHost;
class SleepWatch;
class NetworkState;
class OnlineAccounts;

// The desktop services the forms use; tests hand in recorders instead.
struct Desktop
{
    Prompts &prompts;
    SettingsFile &settingsFile;
    PasswordVault &vault;
    Autostart &autostart;
    Shell &shell;
    Sound &sound;
    TrayHost &tray;
    ScreenColour &screenColour;
    Taskbar &taskbar;
    ProgramIcons &programIcons;
    FileChooser &fileChooser;
    SleepWatch &sleep;
    NetworkState &network;
    DesktopNotifications &notifications;
    ProgramOutput &programOutput;
    OnlineAccounts &onlineAccounts;
    ProviderSignIn &providerSignIn;
};

// Lends the services of a bundle to the forms. Every bundle (the program's real services, the
// tests' recorders) holds one member per service above, under the same name, so a service
// added here is one the compiler asks each bundle for.
template <class Bundle> Desktop lend(Bundle &bundle)
{
    return { bundle.prompts, bundle.settingsFile, bundle.vault, bundle.autostart, bundle.shell,
        bundle.sound, bundle.tray, bundle.screenColour, bundle.taskbar, bundle.programIcons,
        bundle.fileChooser, bundle.sleep, bundle.network, bundle.notifications,
        bundle.programOutput, bundle.onlineAccounts, bundle.providerSignIn };
}
