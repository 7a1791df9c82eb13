#pragma once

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
    SettingsWindows(Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main);
    ~SettingsWindows();
    SettingsWindows(const SettingsWindows &) = delete;
    SettingsWindows &operator=(const SettingsWindows &) = delete;

    // Creates a new hidden window (which loads the settings) and makes it `Form2`.
    TForm2 &create();
    TForm2 &Form2() const { return *m_current; }
    bool exists() const { return m_current != nullptr; }

private:
    friend class TForm2;
    Desktop &m_desktop;
    SettingsStore &m_store;
    SharedState &m_state;
    MainWindowLink &m_main;
    std::unique_ptr<TForm2> m_current;
};
