#include "app/CheckSchedule.h"

#include "app/AccessTokens.h"

#include "platform/session/NetworkState.h"
#include "platform/session/SleepWatch.h"
#include "settings/Configuration.h"

#include <algorithm>
#include <utility>

namespace {

// Until loading the configuration has read the user's interval.
constexpr int designInterval = 10000;
constexpr int firstCheckDelay = 5000;
// How long a check may wait for the network: the first check at most this long, a periodic one
// one check interval. A network manager that wrongly says "offline" must not stop the checks.
constexpr int firstCheckNetworkWait = 60000;
// After a resume the check waits at most this long for the network...
constexpr int resumeNetworkWait = 30000;
// ...or, when no network manager can tell, this long, for a wireless link to come back.
constexpr int resumeWaitWithoutNetworkState = 10000;

// The desktop's online accounts read their mail over IMAP, whatever server they give.
bool readsOverImap(const Configuration::Account &account)
{
    if (account.signIn == Configuration::SignIn::DesktopAccount)
        return true;
    const std::optional<mail::ServerAddress> address = mail::parseServer(account.server);
    return address && address->protocol == mail::Protocol::Imap;
}

} // namespace

CheckSchedule::CheckSchedule(MailCheck &mailCheck, const Configuration &configuration,
    const KnownServers &known, NetworkState &network, SleepWatch &sleep)
    : m_mailCheck(mailCheck)
    , m_configuration(configuration)
    , m_network(network)
    , m_push(known)
{
    m_timer1.setInterval(designInterval);
    m_timer2.setInterval(firstCheckDelay);
    connect(&m_timer1, &QTimer::timeout, this, &CheckSchedule::Timer1Timer);
    connect(&m_timer2, &QTimer::timeout, this, &CheckSchedule::Timer2Timer);
    m_timer2.start();
    m_postponementLimit.setSingleShot(true);
    connect(&m_postponementLimit, &QTimer::timeout, this, &CheckSchedule::postponementLimitReached);
    m_pushCheck.setSingleShot(true);
    connect(&m_pushCheck, &QTimer::timeout, this, &CheckSchedule::runPushCheck);
    connect(&m_push, &PushWatch::inboxChanged, this, &CheckSchedule::pushArrived);
    connect(&m_push, &PushWatch::checked, &mailCheck, &MailCheck::showPushedCheck);
    // What a check finds of an account tells its push connection whether it may log in.
    connect(&mailCheck, &MailCheck::accountChecked, &m_push, &PushWatch::accountChecked);
    m_push.useTokensFrom(mailCheck.accessTokens());
    connect(&sleep, &SleepWatch::resumed, this, &CheckSchedule::systemResumed);
    connect(&network, &NetworkState::changed, this, &CheckSchedule::networkChanged);
}

bool CheckSchedule::watchedAccount() const
{
    return m_configuration.hasWatchedAccount();
}

bool CheckSchedule::periodicCheckAllowed() const
{
    return watchedAccount() && !m_deactivated && !m_mailCheck.isRunning();
}

// Every check starts here. The first check shows its result as a check by hand does: every
// path that starts its timer has just loaded the configuration.
void CheckSchedule::Verifmail(CheckReason reason, MailCheck::Completion completion)
{
    if (reason == CheckReason::ByHand)
        m_mailCheck.markAskedByUser();
    m_mailCheck.start(reason == CheckReason::Period ? CheckOrigin::Periodic : CheckOrigin::ByHand,
        std::move(completion));
}

void CheckSchedule::checkByHand()
{
    Verifmail(CheckReason::ByHand);
}

void CheckSchedule::Timer1Timer()
{
    if (!periodicCheckAllowed() || postponeWhileOffline(CheckReason::Period, m_timer1.interval()))
        return;
    runPeriodicCheck();
}

void CheckSchedule::runPeriodicCheck()
{
    Verifmail(CheckReason::Period);
}

void CheckSchedule::Timer2Timer()
{
    if (m_mailCheck.isRunning()
        || postponeWhileOffline(CheckReason::FirstCheck, firstCheckNetworkWait))
        return;
    runFirstCheck();
}

// The first check: the periodic timer takes over only once it has run to its end. A check cut
// short by an error leaves the first-check timer on, so the first check is tried again. When the
// settings window, a deactivation or the session's end stopped that timer while the check ran,
// the periodic timer stays as they left it.
void CheckSchedule::runFirstCheck()
{
    Verifmail(CheckReason::FirstCheck, [this](bool completed) {
        if (!completed || !m_timer2.isActive())
            return;
        m_timer2.stop();
        startAutomaticChecks();
    });
}

// Ticks that come while a check waits add nothing: the waiting check stands for them.
bool CheckSchedule::postponeWhileOffline(CheckReason due, int limitMs)
{
    if (m_postponed)
        return true;
    if (m_network.reach() != NetworkState::Reach::Offline)
        return false;
    qCDebug(lcCheck) << "postponed: offline; the check runs when the network is back, in"
                     << limitMs / 1000 << "s at the latest";
    postpone(due, limitMs);
    return true;
}

// The waiting check keeps its timer running and runs only while that timer still does: whatever
// stops the timer meanwhile (the settings window, a deactivation) cancels the check.
void CheckSchedule::postpone(CheckReason due, int limitMs)
{
    m_postponed = due;
    m_postponementLimit.start(limitMs);
}

void CheckSchedule::networkChanged()
{
    if (m_network.reach() == NetworkState::Reach::Online)
        m_push.reconnectNow();
    if (!m_postponed || m_network.reach() != NetworkState::Reach::Online)
        return;
    qCDebug(lcCheck) << "network back: the postponed check runs now";
    runPostponedCheck();
}

void CheckSchedule::postponementLimitReached()
{
    qCDebug(lcCheck) << "the postponed check runs now, after"
                     << m_postponementLimit.interval() / 1000 << "s";
    runPostponedCheck();
}

// A periodic check that waited restarts the periodic timer, so that the next one comes a whole
// interval after it.
void CheckSchedule::runPostponedCheck()
{
    const std::optional<CheckReason> due = std::exchange(m_postponed, std::nullopt);
    m_postponementLimit.stop();
    if (due == CheckReason::FirstCheck && m_timer2.isActive()) {
        runFirstCheck();
    } else if (due == CheckReason::Period && m_timer1.isActive() && periodicCheckAllowed()) {
        m_timer1.start();
        runPeriodicCheck();
    }
}

void CheckSchedule::dropPostponedCheck()
{
    m_postponed.reset();
    m_postponementLimit.stop();
}

// After a wake-up the network is rarely back at once: the pending check, first or periodic,
// waits for it, but never long, as a check left for a whole interval is a check missed. With
// neither check timer running, automatic checks are off (deactivated, or the settings window
// open) and a wake-up changes nothing.
void CheckSchedule::systemResumed()
{
    dropPostponedCheck();
    m_push.reconnectNow();
    const std::optional<CheckReason> due = m_timer2.isActive() ? CheckReason::FirstCheck
        : m_timer1.isActive()                                  ? std::optional(CheckReason::Period)
                                                               : std::nullopt;
    if (!due) {
        qCDebug(lcCheck) << "resumed: automatic checks are off";
        return;
    }
    const NetworkState::Reach reach = m_network.reach();
    const int wait = reach == NetworkState::Reach::Online ? 0
        : reach == NetworkState::Reach::Offline           ? resumeNetworkWait
                                                          : resumeWaitWithoutNetworkState;
    qCDebug(lcCheck) << "resumed: check in" << wait / 1000 << "s; network" << reach;
    if (reach == NetworkState::Reach::Offline)
        qCDebug(lcCheck) << "postponed: offline; the check runs when the network is back";
    postpone(*due, wait);
}

// A check waiting for the network does not outlast a switch off and on.
void CheckSchedule::toggleActivation()
{
    dropPostponedCheck();
    if (m_deactivated) {
        setDeactivated(false);
        startAutomaticChecks();
    } else {
        setDeactivated(true);
        suspendChecks();
    }
}

void CheckSchedule::setDeactivated(bool deactivated)
{
    m_deactivated = deactivated;
    Q_EMIT deactivatedChanged(deactivated);
}

void CheckSchedule::clearDeactivated()
{
    setDeactivated(false);
}

void CheckSchedule::settingsWindowShown()
{
    dropPostponedCheck();
    suspendChecks();
}

void CheckSchedule::stop()
{
    dropPostponedCheck();
    suspendChecks();
}

void CheckSchedule::setCheckInterval(int minutes)
{
    m_timer1.setInterval(minutes * 60000);
}

void CheckSchedule::suspendChecks()
{
    m_timer1.stop();
    m_timer2.stop();
    stopPush();
}

void CheckSchedule::startFirstCheck()
{
    m_timer2.start();
}

void CheckSchedule::resumeAfterSettings(SettingsClose close)
{
    if (m_deactivated)
        return;
    if (close == SettingsClose::Cancel)
        startAutomaticChecks();
    else
        m_timer2.start();
}

void CheckSchedule::startAutomaticChecks()
{
    m_timer1.start();
    startPush();
}

// The watched IMAP accounts, the desktop's included; the push watch keeps the connections of
// accounts that did not change.
void CheckSchedule::startPush()
{
    if (m_deactivated)
        return;
    QList<mail::Account> accounts;
    for (int number = 1; number <= static_cast<int>(m_configuration.accounts.size()); ++number) {
        const Configuration::Account &account = m_configuration.account(number);
        if (account.isWatched() && readsOverImap(account))
            accounts.append(mailAccount(m_configuration, number));
    }
    m_push.setLongestRetry(std::chrono::milliseconds(m_timer1.interval()));
    m_push.watch(accounts);
}

void CheckSchedule::stopPush()
{
    m_push.stop();
    m_pushCheck.stop();
    m_pushedAccounts.clear();
}

// Several servers, or several changes, within the spacing give one round of pushed checks.
void CheckSchedule::pushArrived(const mail::Account &account)
{
    if (m_deactivated || !m_timer1.isActive())
        return;
    if (!m_pushedAccounts.contains(account))
        m_pushedAccounts.append(account);
    if (m_pushCheck.isActive())
        return;
    qCDebug(lcCheck) << "push: new mail announced";
    m_pushCheck.start(static_cast<int>(std::max<qint64>(0, m_pushSpacing.remainingTime())));
}

// A check running already may have missed the change: the pushed ones wait for its end, so
// that its notice does not follow theirs.
void CheckSchedule::runPushCheck()
{
    if (m_mailCheck.isRunning()) {
        m_pushCheck.start(PushSpacing);
        return;
    }
    const QList<mail::Account> accounts = std::exchange(m_pushedAccounts, {});
    if (!periodicCheckAllowed() || !m_timer1.isActive())
        return;
    m_pushSpacing.setRemainingTime(PushSpacing);
    for (const mail::Account &account : accounts)
        m_push.checkAccount(account);
}
