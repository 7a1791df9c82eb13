/*
 * Keeps one live settings window and replaces it on each create, connecting the new window's
 * signals before it loads the configuration.
 */
#include "settings/SettingsWindows.h"

#include "settings/TForm2.h"

SettingsWindows::SettingsWindows(Desktop &desktop, SettingsStore &store,
    Configuration &configuration, const AccountStatus &status, MainPictures &pictures,
    Connect connect)
    : m_desktop(desktop)
    , m_store(store)
    , m_configuration(configuration)
    , m_status(status)
    , m_pictures(pictures)
    , m_connect(std::move(connect))
{ }

SettingsWindows::~SettingsWindows() = default;

TForm2 &SettingsWindows::create()
{
    std::unique_ptr<TForm2> closed = std::exchange(m_current,
        std::make_unique<TForm2>(m_desktop, m_store, m_configuration, m_status, m_pictures));
    // The closed window may still be inside one of its own handlers.
    if (closed) {
        closed->hide();
        // Released from ownership and deleted later by the event loop, so a handler still running
        // on it ends first.
        closed.release()->deleteLater();
    }
    if (m_connect)
        m_connect(*m_current);
    m_current->FormCreate();
    return *m_current;
}
