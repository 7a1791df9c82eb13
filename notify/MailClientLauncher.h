#pragma once

#include <QString>

class SettingsWindows;
struct Desktop;
struct SharedState;

// Turns the chosen mail client into the program to start, and starts it on a double click on
// the tray icon or a click on a notification.
class MailClientLauncher
{
public:
    MailClientLauncher(Desktop &desktop, SharedState &state, SettingsWindows &windows);

    void ResolveMailClient();
    void StartMailClient();
    void OpenMailClient();

    static inline const QString missingMarker = QStringLiteral("aucunsoft");

private:
    bool launch();
    bool startInstalledApplication();

    Desktop &m_desktop;
    SharedState &m_state;
    SettingsWindows &m_windows;
};
