#pragma once

#include "app/AccessTokens.h"
#include "app/AccountCheck.h"
#include "app/AnnouncedMail.h"
#include "app/KnownServers.h"
#include "app/MailComposition.h"
#include "mail/HeaderHolder.h"
#include "notify/NotificationDispatch.h"

#include <QLoggingCategory>
#include <QObject>

#include <array>
#include <chrono>
#include <functional>

// The mail check and the decisions of when it runs.
Q_DECLARE_LOGGING_CATEGORY(lcCheck)

class AccountStatus;
class Configuration;
class ProgramOutput;
class Prompts;
class Sound;

// One check of the mail: polls the watched accounts of the configuration one after another over
// their own connections, keeps what it found of each in the account status, then composes the
// notice and hands it over to be shown.
class MailCheck : public QObject
{
    Q_OBJECT
public:
    // Called with the composed notice, only when there is something to show.
    using ShowNotification = std::function<void(const MailNotice &notice)>;
    // Called at the end of a check: true when it ran to its end, false when a closing error
    // cut it short.
    using Completion = std::function<void(bool completed)>;

    MailCheck(const Configuration &configuration, AccountStatus &status, KnownServers &known,
        Sound &sound, Prompts &prompts, ProgramOutput &programs, ProviderSignIn &signIn,
        OnlineAccounts &desktopAccounts, ShowNotification showNotification);

    // Starts a check, unless one is running already (false then).
    bool start(CheckOrigin origin, Completion completion = {});
    bool isRunning() const { return m_running; }
    // The user asked for the check about to start, or for the one running ("Vérifier..."):
    // it shows its result, and only such a check may ask whether to trust a certificate; the
    // others just fail.
    void markAskedByUser();
    // The running check, if any, shows its result as a check asked for by hand does.
    void showResultWhenDone() { m_origin = CheckOrigin::ByHand; }
    // A pushed check: the IDLE connection of one watched account counted its unseen mail. It is
    // kept and told as a periodic check of that account alone would be, apart from any check
    // running.
    void showPushedCheck(const mail::Account &account, const mail::Outcome &outcome,
        const mail::HeaderHolder &header);

    AnnouncedMail &announcedMail() { return m_announced; }

    pop3::Client &client() { return m_checks.pop3Check().client(); }
    imap::Client &imapClient() { return m_checks.imapCheck().client(); }
    AccessTokens &accessTokens() { return m_tokens; }

    // How long after a check its freed memory is handed back: by then its notice is drawn.
    static constexpr std::chrono::milliseconds MemoryReleaseDelay { 2000 };

Q_SIGNALS:
    // The check of one account ended, after any second try with a certificate the user trusted.
    void accountChecked(const mail::Account &account, const mail::Outcome &outcome);
    // A pushed check found that all mail of this account (1 to 3) has been read elsewhere.
    void mailReadElsewhere(int account);

private:
    mail::Account currentAccount() const;
    void nextAccount();
    void pollAccount();
    void connectAccount(const AccessTokens::Fetched &login);
    void accountFinished(const mail::Outcome &outcome);
    int watchedNumber(const mail::Account &account) const;
    bool trustedByUser(const mail::Outcome &outcome);
    void showLastCheck(int number, const mail::Outcome &outcome);
    MailComposition announce(const std::array<AccountResult, 3> &accounts,
        const QString &clientName, CheckOrigin origin, bool byUser);
    bool somethingToAnnounce(const std::array<AccountResult, 3> &accounts,
        const MailComposition &composed, bool byUser) const;
    bool takeNewMail(int number, const mail::Outcome &outcome);
    void saveAnnouncedMail();
    void endCheck();
    void releaseMemoryLater();
    void finishCheck();
    void abortCheck(const QString &error);
    QString clientName() const;
    void playSound(qint64 total);

    const Configuration &m_configuration;
    AccountStatus &m_status;
    KnownServers &m_knownServers;
    AnnouncedMail m_announced;
    bool m_announcedSaveFailureTold = false;
    Sound &m_sound;
    Prompts &m_prompts;
    ShowNotification m_showNotification;

    AccessTokens m_tokens;
    AccountChecks m_checks;
    mail::HeaderHolder m_header;
    QString m_serverKey; // the account being polled, as known servers are named; empty if none
    bool m_trustAsked = false; // the user was asked about the certificate of this account
    bool m_askedByUser = false;
    std::array<AccountResult, 3> m_accounts;
    QString m_clientName;
    int m_current = -1;
    bool m_running = false;
    CheckOrigin m_origin = CheckOrigin::ByHand;
    Completion m_completion;
};
