#pragma once

#include "app/TForm1.h"
#include "settings/SettingsStore.h"
#include "settings/TForm2.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

#include <QPair>

#include <memory>
#include <ostream>

// Readable test failures for texts.
// A caption as the window shows it: its mnemonic's "&" is not drawn.
inline QString shownText(QString caption)
{
    return caption.remove(u'&');
}

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A settings window on a real store in a temporary folder, with every desktop service faked,
// and the real main window that answers what the window tells.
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

    // The main window, made at its first use from what the store holds then, as start-up
    // makes it; the settings window is made by load().
    TForm1 &main();
    // The program ends; the next main() starts it again from the store.
    void restart();
    // A new settings window, loaded from the store, its controls built as its first show
    // would build them.
    TForm2 &load() { return withControls(main().createSettingsWindow()); }
    // The live settings window `Form2`, its controls built.
    TForm2 &form() { return withControls(main().Form2()); }
    static TForm2 &withControls(TForm2 &window)
    {
        window.ensureControls();
        return window;
    }
    const Configuration &configuration() { return main().configuration(); }
    CheckSchedule &schedule() { return main().schedule(); }
    bool deactivated() { return main().schedule().deactivated(); }

    FakeDesktop fake;
    Desktop desktop;
    SettingsStore store;

private:
    std::unique_ptr<TForm1> m_main;
};
