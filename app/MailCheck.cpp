#include "app/MailCheck.h"

#include "app/AccountFailure.h"

#include "platform/notices/Prompts.h"
#include "platform/session/FreedMemory.h"
#include "platform/sound/Sound.h"
#include "settings/AccountStatus.h"
#include "settings/Configuration.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCheck, "tarvemo.check", QtWarningMsg)

namespace {

// What a check of an account found, with the oldest unseen message's header as read.
void keepResult(
    AccountResult &result, const mail::Outcome &outcome, const mail::HeaderHolder &header)
{
    result.count = outcome.count;
    result.failed = outcome.failed;
    const QString from = header.fromName().isEmpty() ? header.fromAddress() : header.fromName();
    result.from = notificationField(from);
    result.subject = notificationField(header.subject());
}

// The mailbox an account reads, as announced mail is kept for it: its server and login, or the
// desktop's account, whatever server and login the desktop gives it.
QString mailboxName(const Configuration::Account &settings)
{
    if (settings.signIn == Configuration::SignIn::DesktopAccount)
        return QStringLiteral("bureau ") + settings.desktopAccount;
    const std::optional<mail::ServerAddress> address = mail::parseServer(settings.server);
    const QString serverKey = address ? mail::serverKey(*address) : QString();
    return serverKey + u' ' + settings.login;
}

} // namespace

MailCheck::MailCheck(const Configuration &configuration, AccountStatus &status, KnownServers &known,
    Sound &sound, Prompts &prompts, ProgramOutput &programs, ProviderSignIn &signIn,
    OnlineAccounts &desktopAccounts, ShowNotification showNotification)
    : m_configuration(configuration)
    , m_status(status)
    , m_knownServers(known)
    , m_sound(sound)
    , m_prompts(prompts)
    , m_showNotification(std::move(showNotification))
    , m_tokens(programs, signIn, desktopAccounts)
{
    for (AccountCheck *check :
        std::initializer_list<AccountCheck *> { &m_checks.pop3Check(), &m_checks.imapCheck() })
        connect(check, &AccountCheck::finished, this, &MailCheck::accountFinished);
    // Told in the middle of a check: a box that waited for the user would hold the check, and
    // every check after it, until answered.
    m_knownServers.onSaveFailed([this](const QString &reason) {
        m_prompts.notify(Prompts::Kind::Warning,
            QStringLiteral("Impossible d'enregistrer la liste des serveurs connus : ") + reason);
    });
    m_knownServers.onFileIgnored(
        [this](const QString &warning) { m_prompts.notify(Prompts::Kind::Warning, warning); });
}

bool MailCheck::start(CheckOrigin origin, Completion completion)
{
    if (m_running)
        return false;
    m_running = true;
    m_origin = origin;
    m_completion = std::move(completion);
    m_status.setCheckFailure(AccountStatus::NoAccountFailed);
    m_clientName = clientName();
    m_accounts = {};
    m_current = -1;
    // The user may have deleted a line of the file since the last check.
    m_knownServers.reload();
    nextAccount();
    return true;
}

void MailCheck::markAskedByUser()
{
    m_askedByUser = true;
    m_origin = CheckOrigin::ByHand;
}

QString MailCheck::clientName() const
{
    switch (m_configuration.mailClient) {
    case Configuration::MailClient::OutlookExpress:
        return QStringLiteral("Outlook Express");
    case Configuration::MailClient::ThunderBird:
        return QStringLiteral("ThunderBird");
    case Configuration::MailClient::Other: {
        const QString &name = m_configuration.otherClientName;
        return name.isEmpty() ? QStringLiteral("votre logiciel de messagerie") : name;
    }
    case Configuration::MailClient::None:
        break;
    }
    return {};
}

void MailCheck::nextAccount()
{
    while (++m_current < static_cast<int>(m_accounts.size())) {
        if (!m_configuration.isWatched(m_current + 1))
            continue;
        AccountResult &account = m_accounts[m_current];
        account.attempted = true;
        account.title = m_configuration.account(m_current + 1).title;
        m_trustAsked = false;
        pollAccount();
        return;
    }
    finishCheck();
}

// An account that signs in with a token, or through the desktop, gets what its login needs first;
// one that cannot have it fails with the reason its source gave, without a word to its server.
void MailCheck::pollAccount()
{
    const mail::Account account = currentAccount();
    m_serverKey.clear();
    qCDebug(lcCheck) << "checking account" << m_current + 1;
    if (!AccessTokens::fetchedFirst(account))
        return connectAccount({ account, {} });
    m_tokens.fetch(account, this, [this](const AccessTokens::Fetched &fetched) {
        if (!fetched.failure.isEmpty())
            return accountFinished(AccessTokens::unavailable(fetched.account, fetched.failure));
        connectAccount(fetched);
    });
}

// The account's conversation, with what earlier checks learnt of its server.
void MailCheck::connectAccount(const AccessTokens::Fetched &login)
{
    const mail::Account &account = login.account;
    const std::optional<mail::ServerAddress> address = mail::parseServer(account.server);
    m_serverKey = address ? mail::serverKey(*address) : QString();
    const mail::ServerHistory history = login.history(m_knownServers.historyOf(account.server));
    m_checks.forServer(address).check(account, m_header, history);
}

mail::Account MailCheck::currentAccount() const
{
    return mailAccount(m_configuration, m_current + 1);
}

// The number (1 to 3) of the watched account set so; 0 for none, as after a change of settings.
int MailCheck::watchedNumber(const mail::Account &account) const
{
    for (int number = 1; number <= static_cast<int>(m_accounts.size()); ++number) {
        if (m_configuration.isWatched(number) && account == mailAccount(m_configuration, number))
            return number;
    }
    return 0;
}

// Only a check the user asked for may ask, once per account, about a certificate that the
// system does not trust; the answer "Oui" pins it for that server.
bool MailCheck::trustedByUser(const mail::Outcome &outcome)
{
    const bool askable = outcome.failure == mail::Failure::CertificateUntrusted
        || outcome.failure == mail::Failure::CertificateChanged;
    if (!askable || !m_askedByUser || m_trustAsked || !outcome.certificate
        || outcome.certificate->isNull())
        return false;
    m_trustAsked = true;
    const QString question = trustQuestion(
        m_serverKey, *outcome.certificate, m_knownServers.pinnedCertificate(m_serverKey));
    if (!m_prompts.confirmCautiously(question))
        return false;
    m_knownServers.pin(m_serverKey, mail::certificateFingerprint(*outcome.certificate));
    return true;
}

// The last failure of an account, and a password sent in clear, are kept until a check of it
// has nothing to tell.
void MailCheck::showLastCheck(int number, const mail::Outcome &outcome)
{
    AccountStatus::LastCheck last { true, outcome.failed, {}, {}, outcome.count,
        QTime::currentTime() };
    if (outcome.failed) {
        const Configuration::Account &settings = m_configuration.account(number);
        last.reason
            = failureReason(outcome) + providerHint(settings.login, settings.server, outcome);
        qCDebug(lcCheck) << "account" << number << "failed:" << last.reason << "-" << outcome.error;
    }
    if (outcome.passwordInClear) {
        last.note = clearPasswordNote(outcome.protocol);
        qCDebug(lcCheck) << "account" << number << "note:" << last.note;
    }
    m_status.setLastCheck(number, last);
}

void MailCheck::accountFinished(const mail::Outcome &outcome)
{
    if (outcome.stlsCompleted)
        m_knownServers.rememberStls(m_serverKey);
    if (trustedByUser(outcome)) {
        pollAccount();
        return;
    }
    showLastCheck(m_current + 1, outcome);
    Q_EMIT accountChecked(currentAccount(), outcome);
    // The holder keeps the last header read, whichever account it came from; such a value is
    // only ever shown for an account whose header was just read.
    keepResult(m_accounts[m_current], outcome, m_header);
    m_accounts[m_current].newMail = takeNewMail(m_current + 1, outcome);
    if (outcome.closingFailed) {
        abortCheck(outcome.closingError);
        return;
    }
    nextAccount();
}

void MailCheck::finishCheck()
{
    const bool byUser = m_askedByUser;
    endCheck();
    m_status.setCheckFailure(announce(m_accounts, m_clientName, m_origin, byUser).checkFailure);
    saveAnnouncedMail();
    if (auto completion = std::exchange(m_completion, {}))
        completion(true);
}

// The sound and the notice of these results.
MailComposition MailCheck::announce(const std::array<AccountResult, 3> &accounts,
    const QString &clientName, CheckOrigin origin, bool byUser)
{
    const MailComposition composed = composeNotification(accounts, clientName, origin);
    const bool told = somethingToAnnounce(accounts, composed, byUser);
    if (told)
        playSound(composed.total);
    qCDebug(lcCheck) << "check done:" << composed.title << composed.text
                     << (told ? "(announced)" : "(not announced)");
    if (!told || !m_showNotification)
        return composed;
    QList<int> withMail;
    for (int number = 1; number <= static_cast<int>(accounts.size()); ++number) {
        if (accounts[number - 1].count > 0)
            withMail.append(number);
    }
    m_showNotification(
        { composed.title, composed.text, composed.checkFailure, composed.total, withMail });
    return composed;
}

// A pushed check failed only by dropping its connection, which then comes back with a check of
// its own: what reaches here went through. The failure of a check of every account stays as
// that check left it.
void MailCheck::showPushedCheck(
    const mail::Account &account, const mail::Outcome &outcome, const mail::HeaderHolder &header)
{
    const int number = watchedNumber(account);
    if (number == 0)
        return;
    qCDebug(lcCheck) << "pushed check of account" << number << ":" << outcome.count << "unseen";
    showLastCheck(number, outcome);
    std::array<AccountResult, 3> accounts {};
    AccountResult &result = accounts[number - 1];
    result.attempted = true;
    result.title = m_configuration.account(number).title;
    keepResult(result, outcome, header);
    result.newMail = takeNewMail(number, outcome);
    announce(accounts, clientName(), CheckOrigin::Periodic, false);
    saveAnnouncedMail();
    releaseMemoryLater();
    if (outcome.count == 0)
        Q_EMIT mailReadElsewhere(number);
}

// With "N'annoncer que les nouveaux messages", only a check the user asked for tells what it
// found whatever it is; any other tells new mail, and a failure when it starts.
bool MailCheck::somethingToAnnounce(const std::array<AccountResult, 3> &accounts,
    const MailComposition &composed, bool byUser) const
{
    if (!m_configuration.newMailOnly || byUser)
        return composed.show;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const AccountResult &account = accounts[i];
        const int number = static_cast<int>(i) + 1;
        if (account.newMail || (account.failed && m_status.failureStarted(number)))
            return true;
    }
    return false;
}

// Whether the account's outcome holds mail not announced before; only kept track of with
// "N'annoncer que les nouveaux messages".
bool MailCheck::takeNewMail(int number, const mail::Outcome &outcome)
{
    if (!m_configuration.newMailOnly)
        return false;
    return m_announced.takeNew(number, mailboxName(m_configuration.account(number)), outcome);
}

// Told once per run, in the middle of a check: a box that waited would hold every check after.
void MailCheck::saveAnnouncedMail()
{
    const std::optional<QString> failure = m_announced.save();
    if (!failure || m_announcedSaveFailureTold)
        return;
    m_announcedSaveFailureTold = true;
    m_prompts.notify(Prompts::Kind::Warning,
        QStringLiteral("Impossible d'enregistrer la liste des messages annoncés : ") + *failure);
}

// An error while closing a conversation ends the whole check and is reported as it is.
void MailCheck::abortCheck(const QString &error)
{
    endCheck();
    m_prompts.error(error);
    if (auto completion = std::exchange(m_completion, {}))
        completion(false);
}

void MailCheck::endCheck()
{
    m_running = false;
    m_askedByUser = false;
    releaseMemoryLater();
}

// Once the notice is drawn, what the check freed goes back to the system.
void MailCheck::releaseMemoryLater()
{
    QTimer::singleShot(MemoryReleaseDelay, this, &releaseFreedMemory);
}

void MailCheck::playSound(qint64 total)
{
    const QString &file = m_configuration.soundFile;
    if (total != 0 && m_configuration.soundOn && QFileInfo(file).isFile())
        m_sound.play(file);
}
