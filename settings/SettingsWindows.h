#pragma once

#include <functional>
#include <memory>

class AccountStatus;
class Configuration;
class SettingsStore;
class TForm2;
struct Desktop;
struct MainPictures;

// Holds the live settings window `Form2`. Every close replaces it by a freshly loaded one;
// the closed window is released once its own event handling is over.
class SettingsWindows
{
public:
    // Connects a new window's signals, before it loads the configuration.
    using Connect = std::function<void(TForm2 &window)>;

    SettingsWindows(Desktop &desktop, SettingsStore &store, Configuration &configuration,
        const AccountStatus &status, MainPictures &pictures, Connect connect);
    ~SettingsWindows();
    SettingsWindows(const SettingsWindows &) = delete;
    SettingsWindows &operator=(const SettingsWindows &) = delete;

    // Creates a new hidden window, which loads the configuration, and makes it `Form2`.
    TForm2 &create();
    TForm2 &Form2() const { return *m_current; }
    bool exists() const { return m_current != nullptr; }

private:
    Desktop &m_desktop;
    SettingsStore &m_store;
    Configuration &m_configuration;
    const AccountStatus &m_status;
    MainPictures &m_pictures;
    Connect m_connect;
    std::unique_ptr<TForm2> m_current;
};
