#include "app/MailCheck.h"

#include "app/AccountFailure.h"

#include "platform/notices/Prompts.h"
#include "platform/session/FreedMemory.h"
#include "platform/sound/Sound.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCheck, "tarvemo.check", QtWarningMsg)

MailCheck::MailCheck(SharedState &state, SettingsWindows &windows, Sound &sound, Prompts &prompts,
    ShowNotification showNotification)
    : m_state(state)
    , m_windows(windows)
    , m_sound(sound)
    , m_prompts(prompts)
    , m_showNotification(std::move(showNotification))
{
    for (AccountCheck *check :
        std::initializer_list<AccountCheck *> { &m_checks.pop3Check(), &m_checks.imapCheck() })
        connect(check, &AccountCheck::finished, this, &MailCheck::accountFinished);
    m_knownServers.onSaveFailed([this](const QString &reason) {
        m_prompts.warning(
            QStringLiteral("Impossible d'enregistrer la liste des serveurs connus : ") + reason);
    });
    m_knownServers.onFileIgnored([this](const QString &warning) { m_prompts.warning(warning); });
}

bool MailCheck::start(Completion completion)
{
    if (m_running)
        return false;
    m_running = true;
    m_completion = std::move(completion);
    m_state.CheckFailure = SharedState::NoAccountFailed;
    m_state.NotifyTitle.clear();
    m_state.NotifyText.clear();
    m_clientName = clientName();
    m_accounts = {};
    m_current = -1;
    // The user may have deleted a line of the file since the last check.
    m_knownServers.reload();
    nextAccount();
    return true;
}

QString MailCheck::clientName() const
{
    const TForm2 &form = m_windows.Form2();
    switch (form.mailClient()) {
    case TForm2::MailClient::OutlookExpress:
        return QStringLiteral("Outlook Express");
    case TForm2::MailClient::ThunderBird:
        return QStringLiteral("ThunderBird");
    case TForm2::MailClient::Other: {
        const QString name = form.otherClientName();
        return name.isEmpty() ? QStringLiteral("votre logiciel de messagerie") : name;
    }
    case TForm2::MailClient::None:
        break;
    }
    return {};
}

void MailCheck::nextAccount()
{
    while (++m_current < static_cast<int>(m_accounts.size())) {
        const TForm2 &form = m_windows.Form2();
        if (!form.isWatched(m_current + 1))
            continue;
        AccountResult &account = m_accounts[m_current];
        account.attempted = true;
        account.title = form.accountSettings(m_current + 1).title;
        m_trustAsked = false;
        pollAccount();
        return;
    }
    finishCheck();
}

// The account's conversation, with what earlier checks learnt of its server.
void MailCheck::pollAccount()
{
    const TForm2::AccountSettings settings = m_windows.Form2().accountSettings(m_current + 1);
    const mail::Account account { settings.server, settings.login, settings.password };
    const std::optional<mail::ServerAddress> address = mail::parseServer(account.server);
    m_serverKey = address ? mail::serverKey(*address) : QString();
    const mail::ServerHistory history { m_knownServers.requiresStls(m_serverKey),
        m_knownServers.pinnedCertificate(m_serverKey) };
    qCDebug(lcCheck) << "checking account" << m_current + 1;
    m_checks.forServer(address).check(account, m_header, history);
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

// The last failure of an account, and a password sent in clear, stay on its check box until
// a check of it has nothing to tell.
void MailCheck::showLastCheck(const mail::Outcome &outcome)
{
    if (outcome.failed)
        qCDebug(lcCheck) << "account" << m_current + 1 << "failed:" << failureReason(outcome) << "-"
                         << outcome.error;
    if (outcome.passwordInClear)
        qCDebug(lcCheck) << "account" << m_current + 1
                         << "note:" << clearPasswordNote(outcome.protocol);
    const QStringList notes = lastCheckNotes(outcome);
    m_windows.setAccountTip(
        m_current + 1, notes.isEmpty() ? QString() : lastCheckTip(QTime::currentTime(), notes));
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
    const auto origin = m_windows.Form2().Tag == 1 ? CheckOrigin::Periodic : CheckOrigin::ByHand;
    const MailComposition composed = composeNotification(m_accounts, m_clientName, origin);
    m_state.NotifyTitle = composed.title;
    m_state.NotifyText = composed.text;
    m_state.CheckFailure = composed.checkFailure;
    playSound(composed.total);
    m_state.NewMailTotal = composed.total;
    qCDebug(lcCheck) << "check done:" << composed.title << composed.text;
    endCheck();
    if (composed.show && m_showNotification)
        m_showNotification();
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
    const TForm2 &form = m_windows.Form2();
    if (total != 0 && form.soundOn() && QFileInfo(form.soundFile()).isFile())
        m_sound.play(form.soundFile());
}
