#pragma once

#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/DesktopNotifications.h"
#include "platform/FileChooser.h"
#include "platform/NetworkState.h"
#include "platform/PasswordVault.h"
#include "platform/ProgramIcons.h"
#include "platform/Prompts.h"
#include "platform/ScreenColour.h"
#include "platform/SettingsFile.h"
#include "platform/Shell.h"
#include "platform/SleepWatch.h"
#include "platform/Sound.h"
#include "platform/Taskbar.h"
#include "platform/TrayHost.h"

// The real desktop services of a running program.
struct DesktopServices
{
    DesktopPrompts prompts;
    IniSettingsFile settingsFile;
    SodiumVault vault;
    XdgAutostart autostart;
    DesktopShell shell;
    CanberraSound sound;
    SystemTrayHost tray;
    DesktopScreenColour screenColour;
    ScreenTaskbar taskbar;
    DesktopProgramIcons programIcons;
    DialogFileChooser fileChooser;
    LogindSleepWatch sleep;
    SystemNetworkState network;
    FreedesktopNotifications notifications;

    Desktop desktop()
    {
        return { prompts, settingsFile, vault, autostart, shell, sound, tray, screenColour, taskbar,
            programIcons, fileChooser, sleep, network, notifications };
    }
};
