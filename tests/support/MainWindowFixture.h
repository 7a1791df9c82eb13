#pragma once

// The real main window on recorded desktop services, with a settings file the test fills in
// first, as an installed and configured program would have it.

#include "app/TForm1.h"
#include "notify/TForm3.h"
#include "settings/SettingsStore.h"
#include "support/Recorders.h"

#include <QList>
#include <QPair>

#include <gtest/gtest.h>

#include <memory>

class ScriptedServer;
class TForm2;

class MainWindowFixture : public ::testing::Test
{
protected:
    using Values = QList<QPair<QString, QString>>;

    MainWindowFixture();
    ~MainWindowFixture() override;

    // A configured set-up: Thunderbird, 7 minutes, no sound, no account watched; `values`
    // replace or add to it.
    void storeSetUp(const Values &values = {});
    // The same with account 1 filled in and watched, polling the given server field.
    void storeWatchedAccount(const QString &server, const Values &values = {});
    // Builds the main window and then the settings window, as start-up does; the popup window
    // comes with the first notice that needs it.
    TForm1 &start();
    // Ends the main window and its other windows, as quitting does; start() makes new ones on
    // the same store and data folder, as the next run does.
    void stop();

    TForm1 &form() { return *m_form; }
    TForm2 &Form2() { return m_form->Form2(); }
    bool deactivated() { return m_form->Desactiver1().isChecked(); }
    bool popupShown() { return m_form->Form3() && m_form->Form3()->isVisible(); }
    void closePopup()
    {
        if (m_form->Form3())
            m_form->Form3()->close();
    }
    // Waits for the running check to end.
    void finishCheck();
    // Deferred deletions of replaced settings windows.
    static void releaseClosedWindows();

    FakeDesktop fake;
    Desktop desktop;
    SettingsStore store;

private:
    std::unique_ptr<TForm1> m_form;
};

// POP3 servers for account 1 (login "jdupont", password "s3cret") with nothing waiting, that
// play their conversation with every client: one that says goodbye, one that refuses the QUIT.
std::unique_ptr<ScriptedServer> emptyMailboxServer();
std::unique_ptr<ScriptedServer> refusesQuitServer();
