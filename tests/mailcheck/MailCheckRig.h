#pragma once

#include "support/FakeMainWindow.h"
#include "support/Recorders.h"

#include "app/MailCheck.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"

#include <gtest/gtest.h>

// The settings window as the live configuration and the mail check reading it, with recorders
// for the desktop; the notifications the check hands over are counted in shown.
class MailCheckRig : public ::testing::Test
{
protected:
    // A saved configuration past its first setup, loaded into a new settings window whose
    // controls are built: the tests type the accounts into them, as into the open window.
    void createSettingsWindow()
    {
        main.windows = &windows;
        store.WriteSetting(QStringLiteral("02"), QStringLiteral("Autre"));
        store.WriteSetting(QStringLiteral("04"), QStringLiteral("Courrier"));
        store.WriteSetting(QStringLiteral("05"), QStringLiteral("5"));
        windows.create().ensureControls();
    }

    FakeDesktop fake;
    Desktop desktop = fake.desktop();
    SettingsStore store { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
    SharedState state;
    FakeMainWindow main;
    SettingsWindows windows { desktop, store, state, main };
    int shown = 0;
    MailCheck check { state, windows, fake.sound, fake.prompts, [this] { ++shown; } };
};
