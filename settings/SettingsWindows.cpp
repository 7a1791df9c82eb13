#include "settings/SettingsWindows.h"

#include "settings/TForm2.h"

SettingsWindows::SettingsWindows(
    Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main)
    : m_desktop(desktop)
    , m_store(store)
    , m_state(state)
    , m_main(main)
{ }

SettingsWindows::~SettingsWindows() = default;

TForm2 &SettingsWindows::create()
{
    std::unique_ptr<TForm2> closed = std::exchange(
        m_current, std::make_unique<TForm2>(m_desktop, m_store, m_state, m_main, *this));
    // The closed window may still be inside one of its own handlers.
    if (closed) {
        closed->hide();
        closed.release()->deleteLater();
    }
    m_current->FormCreate();
    return *m_current;
}

void SettingsWindows::setAccountTip(int account, const QString &tip)
{
    m_accountTips.at(account - 1) = tip;
    if (m_current)
        m_current->showAccountTips();
}
