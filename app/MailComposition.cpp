/*
 * Builds the notice that one check shows from its three account results. The title and text depend
 * on how many accounts hold mail: none, exactly one, or two and more. A paragraph naming the
 * failed accounts is added when only some of them failed. The show flag decides whether anything
 * appears at all. Lines in the text are split by carriage returns.
 */
#include "app/MailComposition.h"

#include "platform/TextBreaks.h"

#include <algorithm>

namespace {

QString invitation(const QString &clientName)
{
    return QStringLiteral("Cliquez sur cette bulle pour\rouvrir ") + clientName;
}

int withMail(const std::array<AccountResult, 3> &accounts)
{
    return static_cast<int>(std::count_if(
        accounts.cbegin(), accounts.cend(), [](const auto &a) { return a.count > 0; }));
}

// The one account with mail while the other two have none, if there is such an account.
const AccountResult *soleAccountWithMail(const std::array<AccountResult, 3> &accounts)
{
    if (withMail(accounts) != 1)
        return nullptr;
    // The search always finds an account here, because withMail has just counted exactly one
    // account with mail.
    return &*std::find_if(
        accounts.cbegin(), accounts.cend(), [](const auto &a) { return a.count > 0; });
}

QString accountLines(const std::array<AccountResult, 3> &accounts)
{
    QString lines;
    for (const AccountResult &account : accounts) {
        // Only attempted accounts get a line, so an account that was not checked is left out of
        // the list rather than shown with 0 messages.
        if (account.attempted)
            lines += account.title + QStringLiteral(" : %1 message(s)\r").arg(account.count);
    }
    return lines;
}

QString failureParagraph(const std::array<AccountResult, 3> &accounts)
{
    QString paragraph = QStringLiteral(
        "\r\r...mais vous devez vérifier les\rparamètres pour le(s) compte(s) :\r");
    for (const AccountResult &account : accounts) {
        if (account.failed)
            paragraph += account.title + u'\r';
    }
    return paragraph;
}

} // namespace

QString notificationField(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("(vide)");
    // A text of at most 25 characters comes back whole. A longer one keeps 22 characters and gets
    // "...", so the result is at most 25 too; a 30-character subject, for example, becomes 22
    // characters plus "...".
    if (leftCharacters(text, 25) == text)
        return text;
    return leftCharacters(text, 22) + QStringLiteral("...");
}

MailComposition composeNotification(
    const std::array<AccountResult, 3> &accounts, const QString &clientName, CheckOrigin origin)
{
    MailComposition result;
    int failures = 0;
    int attempts = 0;
    for (const AccountResult &account : accounts) {
        result.total += account.count;
        failures += account.failed ? 1 : 0;
        attempts += account.attempted ? 1 : 0;
    }

    // The three title and text cases below are chosen by the count of accounts with mail: 0, 1, or
    // 2 and more. A periodic check with no mail keeps both empty.
    if (withMail(accounts) == 0 && origin == CheckOrigin::ByHand) {
        result.title = QStringLiteral("Vous n'avez rien reçu");
        result.text = QStringLiteral("Aucun email n'est disponible");
    }
    if (const AccountResult *account = soleAccountWithMail(accounts)) {
        if (account->count == 1) {
            result.title = QStringLiteral("Vous avez 1 message");
            result.text = QStringLiteral("De : ") + account->from + QStringLiteral("\rPour : ")
                + account->title + QStringLiteral("\rSujet : ") + account->subject
                + QStringLiteral("\r\r") + invitation(clientName);
        } else {
            result.title = QStringLiteral("Vous avez %1 messages").arg(account->count);
            result.text = QStringLiteral("Plusieurs emails sont disponibles\rpour ")
                + account->title + QStringLiteral("\r\r") + invitation(clientName);
        }
    }
    // Counts of 2, 0 and 3 give two accounts with mail, so the title is "Vous avez 5 messages" and
    // the text lists every attempted account.
    if (withMail(accounts) >= 2) {
        result.title = QStringLiteral("Vous avez %1 messages").arg(result.total);
        result.text = accountLines(accounts) + u'\r' + invitation(clientName);
    }

    // When every attempted account failed, only checkFailure records it and no paragraph is added.
    // With no attempted account, failures stays 0 and NoAccountFailed is kept.
    if (failures > 0 && failures == attempts) {
        result.checkFailure = AccountStatus::EveryAccountFailed;
    } else if (failures > 0) {
        result.checkFailure = AccountStatus::SomeAccountsFailed;
        result.text += failureParagraph(accounts);
    }
    // A periodic check with no mail and no failure shows nothing. A check by hand always shows its
    // result.
    result.show = failures > 0 || result.total > 0 || origin == CheckOrigin::ByHand;
    return result;
}
