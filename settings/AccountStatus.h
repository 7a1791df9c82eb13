#pragma once

#include <QObject>
#include <QString>
#include <QTime>

#include <array>

// What the last check found for each account, and for the whole check, kept for the run: the
// mail check writes it; the settings window's account tips, the tray and the notices read it.
class AccountStatus : public QObject
{
    Q_OBJECT
public:
    // The values of `CheckFailure`: how many of the accounts the last check polled failed.
    enum CheckFailureValue : int {
        NoAccountFailed = 0,
        EveryAccountFailed = 1,
        SomeAccountsFailed = 2
    };

    struct LastCheck
    {
        bool done = false; // the account was checked during this run
        bool failed = false;
        // Why it failed, in a few French words; empty when it did not.
        QString reason;
        // What the user should know of a check that went through (a password sent in clear).
        QString note;
        int count = 0;
        QTime at;
    };

    // Account 1 to 3.
    const LastCheck &lastCheck(int account) const { return m_accounts.at(account - 1); }
    void setLastCheck(int account, const LastCheck &check);
    // The tool tip of the account's check box: the time, the reason and the note of its last
    // check; empty when that check had nothing to tell.
    QString tip(int account) const;

    // A failure shows on the tray once this many checks of an account in a row failed: one
    // failed check may be a passing hiccup of the network.
    static constexpr int FailuresBeforeMark = 2;
    // The checks of the account that failed in a row, up to its last one; 0 after a good one.
    int failuresInRow(int account) const { return m_failuresInRow.at(account - 1); }
    bool failingForLong(int account) const { return failuresInRow(account) >= FailuresBeforeMark; }
    // The account's last check failed and the one before it, if any in this run, went through.
    bool failureStarted(int account) const { return failuresInRow(account) == 1; }

    int CheckFailure() const { return m_checkFailure; }
    void setCheckFailure(int value) { m_checkFailure = value; }

Q_SIGNALS:
    void changed(int account);

private:
    std::array<LastCheck, 3> m_accounts;
    std::array<int, 3> m_failuresInRow {};
    int m_checkFailure = NoAccountFailed;
};
