#pragma once

#include "app/MailCheck.h"
#include "app/MailComposition.h"
#include "app/PushWatch.h"
#include "settings/SettingsClose.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <optional>

class Configuration;
class NetworkState;
class SleepWatch;

// What starts a check. A wake-up and the network's return run the first or periodic check that
// waited for them; a new way of starting checks is one more value and the handler that gives it.
enum class CheckReason {
    FirstCheck, // `Timer2`: 5 s after start or after the settings window closed
    Period, // `Timer1`: every interval the user chose
    ByHand, // "Vérifier..."
};

// Decides when the mail is checked: the periodic timer `Timer1`, the first-check timer `Timer2`,
// the pushed checks of IMAP accounts whose server told of changes while automatic checks are
// on (each on its account's IDLE connection, the result going to the mail check), the activation
// switch, the wait for the network while offline, the check after a wake-up and the origin of each
// check.
class CheckSchedule : public QObject
{
    Q_OBJECT
public:
    CheckSchedule(MailCheck &mailCheck, const Configuration &configuration,
        const KnownServers &known, NetworkState &network, SleepWatch &sleep);

    // The timers' handlers.
    void Timer1Timer();
    void Timer2Timer();
    // A check now, in either activation state and while the settings window is open; asked for
    // while a check runs, the running check becomes one asked for by hand.
    void checkByHand();
    // The machine woke up: the next check comes as soon as the network allows.
    void systemResumed();
    // The network's state changed: a check waiting for the network runs once it is usable.
    void networkChanged();
    // A check waiting for the network has waited as long as it may: it runs anyway.
    void postponementLimitReached();
    // An IMAP server told of changes to the account's INBOX: a pushed check of that account
    // comes on its IDLE connection, at most one round of them every PushSpacing.
    void pushArrived(const mail::Account &account);
    static constexpr std::chrono::milliseconds PushSpacing { 5000 };

    // The activation switch: deactivating stops both check timers; activating starts the
    // periodic one, so the next check comes one full interval later and none at once.
    void toggleActivation();
    // The settings window showed: no check starts by itself while the user edits, and a check
    // waiting for the network goes with the check timers.
    void settingsWindowShown();
    // The session ends: no check starts any more.
    void stop();

    // The activation switch: true while automatic checking is deactivated.
    bool deactivated() const { return m_deactivated; }
    // Clears the switch alone, without its effects, so that the toggle that follows
    // deactivates whatever the state: a program already deactivated is deactivated anew.
    void clearDeactivated();
    void setCheckInterval(int minutes);
    // No check starts by itself: the periodic and first-check timers stop.
    void suspendChecks();
    // A first check 5 s from now.
    void startFirstCheck();
    // The settings window closed with a watched account: unless deactivated, checks resume as
    // the close says.
    void resumeAfterSettings(SettingsClose close);

    // The timers as they run, for tests.
    QTimer &Timer1() { return m_timer1; }
    QTimer &Timer2() { return m_timer2; }
    // Single shot, running while a check waits for the network.
    QTimer &postponementLimit() { return m_postponementLimit; }
    // The IDLE connections, for tests.
    PushWatch &push() { return m_push; }

Q_SIGNALS:
    // The menu's check mark follows the switch.
    void deactivatedChanged(bool deactivated);

private:
    bool watchedAccount() const;
    bool periodicCheckAllowed() const;
    void setDeactivated(bool deactivated);
    void Verifmail(CheckReason reason, MailCheck::Completion completion = {});
    void runFirstCheck();
    void runPeriodicCheck();

    bool postponeWhileOffline(CheckReason due, int limitMs);
    void postpone(CheckReason due, int limitMs);
    void runPostponedCheck();
    void dropPostponedCheck();
    void startAutomaticChecks();
    void startPush();
    void stopPush();
    void runPushCheck();

    MailCheck &m_mailCheck;
    const Configuration &m_configuration;
    NetworkState &m_network;

    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_postponementLimit;
    // The check kept back until the network is usable: the first or a periodic one.
    std::optional<CheckReason> m_postponed;
    bool m_deactivated = false;
    PushWatch m_push;
    QTimer m_pushCheck; // single shot: the pushed check waits for the spacing since the last one
    QDeadlineTimer m_pushSpacing; // when the next pushed check may run
    QList<mail::Account> m_pushedAccounts; // the accounts the next pushed check is for
};
