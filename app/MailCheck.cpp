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

MailCheck::MailCheck(const Configuration &configuration, AccountStatus &status, KnownServers &known,
    Sound &sound, Prompts &prompts, ProgramOutput &programs, ShowNotification showNotification)
    : m_configuration(configuration)
    , m_status(status)
    , m_knownServers(known)
    , m_sound(sound)
    , m_prompts(prompts)
    , m_showNotification(std::move(showNotification))
    , m_tokens(programs)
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

// An account that signs in with a token gets a fresh one first; one that cannot have one fails
// with the reason its source gave, without a word to its server.
void MailCheck::pollAccount()
{
    const mail::Account account = currentAccount();
    const std::optional<mail::ServerAddress> address = mail::parseServer(account.server);
    m_serverKey = address ? mail::serverKey(*address) : QString();
    qCDebug(lcCheck) << "checking account" << m_current + 1;
    if (account.signIn != mail::SignIn::AccessToken)
        return connectAccount(account);
    m_tokens.fetch(account, this, [this, address](const AccessTokens::Fetched &fetched) {
        if (!fetched.failure.isEmpty())
            return accountFinished(AccessTokens::unavailable(
                address ? address->protocol : mail::Protocol::Pop3, fetched.failure));
        connectAccount(fetched.account);
    });
}

// The account's conversation, with what earlier checks learnt of its server.
void MailCheck::connectAccount(const mail::Account &account)
{
    const mail::ServerHistory history = m_knownServers.historyOf(account.server);
    m_checks.forServer(mail::parseServer(account.server)).check(account, m_header, history);
}

mail::Account MailCheck::currentAccount() const
{
    return mailAccount(m_configuration.account(m_current + 1));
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
void MailCheck::showLastCheck(const mail::Outcome &outcome)
{
    AccountStatus::LastCheck last { true, outcome.failed, {}, {}, outcome.count,
        QTime::currentTime() };
    if (outcome.failed) {
        last.reason = failureReason(outcome);
        qCDebug(lcCheck) << "account" << m_current + 1 << "failed:" << last.reason << "-"
                         << outcome.error;
    }
    if (outcome.passwordInClear) {
        last.note = clearPasswordNote(outcome.protocol);
        qCDebug(lcCheck) << "account" << m_current + 1 << "note:" << last.note;
    }
    m_status.setLastCheck(m_current + 1, last);
}

void MailCheck::accountFinished(const mail::Outcome &outcome)
{
    if (outcome.stlsCompleted)
        m_knownServers.rememberStls(m_serverKey);
    if (trustedByUser(outcome)) {
        pollAccount();
        return;
    }
    showLastCheck(outcome);
    Q_EMIT accountChecked(currentAccount(), outcome);
    AccountResult &account = m_accounts[m_current];
    account.count = outcome.count;
    account.failed = outcome.failed;
    // The holder keeps the last header read, whichever account it came from; such a value is
    // only ever shown for an account whose header was just read.
    const QString from
        = m_header.fromName().isEmpty() ? m_header.fromAddress() : m_header.fromName();
    account.from = notificationField(from);
    account.subject = notificationField(m_header.subject());
    if (outcome.closingFailed) {
        abortCheck(outcome.closingError);
        return;
    }
    nextAccount();
}

void MailCheck::finishCheck()
{
    const MailComposition composed = composeNotification(m_accounts, m_clientName, m_origin);
    m_status.setCheckFailure(composed.checkFailure);
    playSound(composed.total);
    qCDebug(lcCheck) << "check done:" << composed.title << composed.text;
    endCheck();
    if (composed.show && m_showNotification)
        m_showNotification(
            { composed.title, composed.text, composed.checkFailure, composed.total });
    if (auto completion = std::exchange(m_completion, {}))
        completion(true);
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
    // Once the notice is drawn, what the check freed goes back to the system.
    QTimer::singleShot(MemoryReleaseDelay, this, &releaseFreedMemory);
}

void MailCheck::playSound(qint64 total)
{
    const QString &file = m_configuration.soundFile;
    if (total != 0 && m_configuration.soundOn && QFileInfo(file).isFile())
        m_sound.play(file);
}
