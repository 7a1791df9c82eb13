/*
 * Bundles one instance of each concrete desktop service as members of a plain struct; desktop()
 * hands the whole struct to lend and returns the Desktop it builds.
 */
#pragma once

#include "platform/Desktop.h"
#include "platform/accounts/GnomeOnlineAccounts.h"
#include "platform/accounts/OAuthSignIn.h"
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
    ProcessOutput programOutput;
    GnomeOnlineAccounts onlineAccounts;
    // Declared after shell, so shell is constructed first and providerSignIn gets it already
    // built; moving this member above shell would hand it an object not yet constructed.
    OAuthSignIn providerSignIn { shell };

    Desktop desktop() { return lend(*this); }
};
