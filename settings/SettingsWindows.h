#pragma once

#include <QString>

#include <array>
#include <memory>

class MainWindowLink;
class SettingsStore;
class TForm2;
struct Desktop;
struct SharedState;

// Holds the live settings window `Form2`. Every close replaces it by a freshly loaded one;
// the closed window is released once its own event handling is over.
class SettingsWindows
{
public:
    SettingsWindows(
        Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main);
    ~SettingsWindows();
    SettingsWindows(const SettingsWindows &) = delete;
    SettingsWindows &operator=(const SettingsWindows &) = delete;

    // Creates a new hidden window (which loads the settings) and makes it `Form2`.
    TForm2 &create();
    TForm2 &Form2() const { return *m_current; }
    bool exists() const { return m_current != nullptr; }

    // The tool tip of an account's check box (1 to 3), kept for every window to come; empty
    // for none.
    void setAccountTip(int account, const QString &tip);
    const QString &accountTip(int account) const { return m_accountTips.at(account - 1); }

private:
    Desktop &m_desktop;
    SettingsStore &m_store;
    SharedState &m_state;
    MainWindowLink &m_main;
    std::unique_ptr<TForm2> m_current;
    std::array<QString, 3> m_accountTips;
};
