#include "app/MailCheck.h"

#include "platform/Prompts.h"
#include "platform/Sound.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRadioButton>

Q_LOGGING_CATEGORY(lcCheck, "tarvemo.check", QtWarningMsg)

namespace {

struct AccountFields
{
    QLineEdit *title;
    QLineEdit *login;
    QLineEdit *password;
    QLineEdit *server;
};

AccountFields fieldsOf(const TForm2 &form, int account)
{
    switch (account) {
    case 1:
        return { form.Edit1, form.Edit2, form.Edit3, form.Edit4 };
    case 2:
        return { form.Edit6, form.Edit7, form.Edit8, form.Edit9 };
    default:
        return { form.Edit11, form.Edit12, form.Edit13, form.Edit14 };
    }
}

} // namespace

MailCheck::MailCheck(SharedState &state, SettingsWindows &windows, Sound &sound, Prompts &prompts,
                     ShowNotification showNotification)
    : m_state(state)
    , m_windows(windows)
    , m_sound(sound)
    , m_prompts(prompts)
    , m_showNotification(std::move(showNotification))
{
    connect(&m_client, &pop3::Client::finished, this, &MailCheck::accountFinished);
}

bool MailCheck::start(Completion completion)
{
    if (m_running)
        return false;
    m_running = true;
    m_completion = std::move(completion);
    m_state.CheckFailure = 0;
    m_state.NotifyTitle.clear();
    m_state.NotifyText.clear();
    m_clientName = clientName();
    m_accounts = {};
    m_current = -1;
    nextAccount();
    return true;
}

QString MailCheck::clientName() const
{
    const TForm2 &form = m_windows.Form2();
    if (form.RadioButton1->isChecked())
        return QStringLiteral("Outlook Express");
    if (form.RadioButton2->isChecked())
        return QStringLiteral("ThunderBird");
    if (form.RadioButton3->isChecked()) {
        const QString name = form.Edit5->text();
        return name.isEmpty() ? QStringLiteral("votre logiciel de messagerie") : name;
    }
    return {};
}

void MailCheck::nextAccount()
{
    while (++m_current < static_cast<int>(m_accounts.size())) {
        const TForm2 &form = m_windows.Form2();
        if (!form.isWatched(m_current + 1))
            continue;
        const AccountFields fields = fieldsOf(form, m_current + 1);
        AccountResult &account = m_accounts[m_current];
        account.attempted = true;
        account.title = fields.title->text();
        qCDebug(lcCheck) << "checking account" << m_current + 1;
        m_client.check({ fields.server->text(), fields.login->text(), fields.password->text() },
                       m_header);
        return;
    }
    finishCheck();
}

void MailCheck::accountFinished(const pop3::Outcome &outcome)
{
    AccountResult &account = m_accounts[m_current];
    account.count = outcome.count;
    account.failed = outcome.failed;
    // The holder keeps the last header read, whichever account it came from; such a value is
    // only ever shown for an account whose header was just read.
    const QString from
        = m_header.fromName().isEmpty() ? m_header.fromAddress() : m_header.fromName();
    account.from = notificationField(from);
    account.subject = notificationField(m_header.subject());
    if (outcome.failed)
        qCDebug(lcCheck) << "account" << m_current + 1 << "failed:" << outcome.error;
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
    m_running = false;
    if (composed.show && m_showNotification)
        m_showNotification();
    if (auto completion = std::exchange(m_completion, {}))
        completion(true);
}

// An error while closing a conversation ends the whole check and is reported as it is.
void MailCheck::abortCheck(const QString &error)
{
    m_running = false;
    m_prompts.error(error);
    if (auto completion = std::exchange(m_completion, {}))
        completion(false);
}

void MailCheck::playSound(qint64 total)
{
    const TForm2 &form = m_windows.Form2();
    if (total != 0 && form.CheckBox4->isChecked() && QFileInfo(form.Label15).isFile())
        m_sound.play(form.Label15);
}
