#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>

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

    // A tray host may turn one double click into several activations, and anything on the bus
    // may ask many times: at most one start per gap (a second), whatever asks.
    void setMinimumStartGap(std::chrono::milliseconds gap) { m_minimumStartGap = gap; }

private:
    bool startAllowed();
    bool launch();
    bool startInstalledApplication();

    Desktop &m_desktop;
    SharedState &m_state;
    SettingsWindows &m_windows;
    std::chrono::milliseconds m_minimumStartGap { 1000 };
    QElapsedTimer m_lastStart;
    bool m_ignoredLogged = false;
};
