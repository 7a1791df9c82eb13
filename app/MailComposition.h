#pragma once

#include "settings/AccountStatus.h"

#include <QString>

#include <array>

// What one check learnt of one account.
struct AccountResult
{
    bool attempted = false;
    int count = 0;
    bool failed = false;
    QString title;
    QString from;
    QString subject;
    // "N'annoncer que les nouveaux messages": the check found mail not announced before.
    bool newMail = false;
};

// The notification one check composes from its accounts' results.
struct MailComposition
{
    QString title;
    QString text;
    int checkFailure = AccountStatus::NoAccountFailed; // as `CheckFailure` holds it
    qint64 total = 0;
    bool show = false;
};

// Origin of a check: asked for by hand, or started by the periodic timer.
enum class CheckOrigin { ByHand = 0, Periodic = 1 };

MailComposition composeNotification(
    const std::array<AccountResult, 3> &accounts, const QString &clientName, CheckOrigin origin);

// Text for a notification line: "(vide)" when empty, cut to 22 characters and "..." when
// longer than 25.
QString notificationField(const QString &text);
