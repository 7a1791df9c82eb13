#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>

class AccountStatus;
class Configuration;
struct Desktop;

// Turns the chosen mail client into the program to start, and starts it on a double click on
// the tray icon or a click on a notification.
class MailClientLauncher
{
public:
    MailClientLauncher(
        Desktop &desktop, const Configuration &configuration, const AccountStatus &status);

    void ResolveMailClient();
    void StartMailClient();
    // A click on a notice: opens the mail client unless every account of the last check
    // failed.
    void OpenMailClient();
    // The mail client last resolved, or "aucunsoft" when the chosen program file is missing.
    const QString &MailClientCommand() const { return m_mailClientCommand; }

    static inline const QString missingMarker = QStringLiteral("aucunsoft");

    // A tray host may turn one double click into several activations, and anything on the bus
    // may ask many times: at most one start per gap (a second), whatever asks.
    void setMinimumStartGap(std::chrono::milliseconds gap) { m_minimumStartGap = gap; }

private:
    bool startAllowed();
    bool launch();
    bool startInstalledApplication();

    Desktop &m_desktop;
    const Configuration &m_configuration;
    const AccountStatus &m_status;
    QString m_mailClientCommand;
    std::chrono::milliseconds m_minimumStartGap { 1000 };
    QElapsedTimer m_lastStart;
    bool m_ignoredLogged = false;
};
