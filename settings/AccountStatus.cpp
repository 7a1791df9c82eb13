/*
 * Stores the last check of each account by its number, 1 to 3, and builds the account's tip from
 * it.
 */
#include "settings/AccountStatus.h"

#include <QStringList>

void AccountStatus::setLastCheck(int account, const LastCheck &check)
{
    m_accounts.at(account - 1) = check;
    int &failures = m_failuresInRow.at(account - 1);
    // Counts failures in a row: checks that fail, fail, then succeed give 1, 2, 0.
    failures = check.failed ? failures + 1 : 0;
    Q_EMIT changed(account);
}

QString AccountStatus::tip(int account) const
{
    const LastCheck &check = lastCheck(account);
    QStringList notes;
    for (const QString &line : { check.reason, check.note }) {
        if (!line.isEmpty())
            notes.append(line);
    }
    if (notes.isEmpty())
        return {};
    // The reason comes before the note, each on its own line, after the time as HH:mm.
    return QStringLiteral("Dernière vérification (%1) : %2")
        .arg(check.at.toString(QStringLiteral("HH:mm")), notes.join(u'\n'));
}
