#pragma once

#include "settings/SettingsStore.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"
#include "support/FakeMainWindow.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

#include <QPair>

#include <ostream>

// Readable test failures for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A settings window on a real store in a temporary folder, with every desktop service faked
// and a recording main window.
class SettingsWindowFixture : public ::testing::Test
{
protected:
    using Values = QList<QPair<QString, QString>>;

    SettingsWindowFixture();
    ~SettingsWindowFixture() override;

    // Writes values through the store, then forgets those writes and any prompt.
    void storeValues(const Values &values);
    // A store that loads without first setup: Thunderbird, 7 minutes, sound on, account 1
    // complete and watched, accounts 2 and 3 empty, no start with the session.
    void storeComplete();
    QString stored(const QString &name) { return store.ReadSetting(name); }
    // Drops the windows replaced so far, as the event loop would.
    static void releaseClosedWindows();

    // Shows the window and makes it the active one, so that it takes the keyboard.
    void showActive(QWidget *page);

    // These tests drive the window's controls: both build them, as its first show would.
    TForm2 &load() { return withControls(windows.create()); }
    TForm2 &form() { return withControls(windows.Form2()); }
    static TForm2 &withControls(TForm2 &window)
    {
        window.ensureControls();
        return window;
    }

    FakeDesktop fake;
    Desktop desktop;
    SettingsStore store;
    SharedState state;
    FakeMainWindow main;
    SettingsWindows windows;
};
