#pragma once

#include "app/AccountCheck.h"
#include "app/KnownServers.h"
#include "app/MailComposition.h"
#include "mail/HeaderHolder.h"

#include <QLoggingCategory>
#include <QObject>

#include <array>
#include <chrono>
#include <functional>

// The mail check and the decisions of when it runs.
Q_DECLARE_LOGGING_CATEGORY(lcCheck)

class SettingsWindows;
class Prompts;
class Sound;
struct SharedState;

// One check of the mail: polls the watched accounts one after another over their own
// connections, then composes the shared notification state and hands it over to be shown.
class MailCheck : public QObject
{
    Q_OBJECT
public:
    // Called once the notification state is composed (only when there is something to show).
    using ShowNotification = std::function<void()>;
    // Called at the end of a check: true when it ran to its end, false when a closing error
    // cut it short.
    using Completion = std::function<void(bool completed)>;

    MailCheck(SharedState &state, SettingsWindows &windows, Sound &sound, Prompts &prompts,
        ShowNotification showNotification);

    // Starts a check, unless one is running already (false then).
    bool start(Completion completion = {});
    bool isRunning() const { return m_running; }
    // The user asked for the check about to start, or for the one running ("Vérifier..."):
    // only such a check may ask whether to trust a certificate; the others just fail.
    void markAskedByUser() { m_askedByUser = true; }

    pop3::Client &client() { return m_checks.pop3Check().client(); }
    imap::Client &imapClient() { return m_checks.imapCheck().client(); }
    KnownServers &knownServers() { return m_knownServers; }

    // How long after a check its freed memory is handed back: by then its notice is drawn.
    static constexpr std::chrono::milliseconds MemoryReleaseDelay { 2000 };

private:
    void nextAccount();
    void pollAccount();
    void accountFinished(const mail::Outcome &outcome);
    bool trustedByUser(const mail::Outcome &outcome);
    void showLastCheck(const mail::Outcome &outcome);
    void endCheck();
    void finishCheck();
    void abortCheck(const QString &error);
    QString clientName() const;
    void playSound(qint64 total);

    SharedState &m_state;
    SettingsWindows &m_windows;
    Sound &m_sound;
    Prompts &m_prompts;
    ShowNotification m_showNotification;

    AccountChecks m_checks;
    mail::HeaderHolder m_header;
    KnownServers m_knownServers;
    QString m_serverKey; // the account being polled, as known servers are named; empty if none
    bool m_trustAsked = false; // the user was asked about the certificate of this account
    bool m_askedByUser = false;
    std::array<AccountResult, 3> m_accounts;
    QString m_clientName;
    int m_current = -1;
    bool m_running = false;
    Completion m_completion;
};
