#pragma once

class Autostart;
class DesktopNotifications;
class FileChooser;
class PasswordVault;
class ProgramIcons;
class Prompts;
class ScreenColour;
class SettingsFile;
class Shell;
class Sound;
class Taskbar;
class TrayHost;
class SleepWatch;
class NetworkState;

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
};
