#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

class AccountStatus;
class Configuration;

// What the tray icon shows beyond the program's picture: a failure mark while a watched account
// keeps failing, and, when the user asked for it, the number of messages waiting.
struct TrayBadges
{
    // "Account: reason" for each watched account whose last checks failed in a row.
    QStringList failures;
    // The messages waiting in the watched accounts, as their last checks counted them; -1 when
    // no count is drawn.
    int waiting = -1;

    friend bool operator==(const TrayBadges &, const TrayBadges &) = default;

    // What the account status and the configuration call for now.
    static TrayBadges of(const AccountStatus &status, const Configuration &configuration);

    // The tip followed by one line per failing account, cut to the tip's limit.
    QString tip(const QString &tip, int limit) const;
    // The icon at every tray size, with the failure mark in its top-right corner and the count in
    // its bottom-right one; the icon itself when neither is shown.
    QIcon icon(const QIcon &icon) const;
    // One size of it, drawn on the picture of that size.
    QImage drawn(const QImage &picture) const;
};
