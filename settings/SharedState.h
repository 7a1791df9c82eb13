#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The state the forms share for the whole run: the notification being composed and shown,
// and the flags of start-up, first setup and activation.
struct SharedState
{
    // The values of `CheckFailure`: how many of the accounts the last check polled failed.
    enum CheckFailureValue : int {
        NoAccountFailed = 0,
        EveryAccountFailed = 1,
        SomeAccountsFailed = 2
    };
    // The values of `StatusNotice`: the status notice waiting to be shown, if any.
    enum StatusNoticeValue : int { NoStatusNotice = 0, ReadyNotice = 1, DeactivatedNotice = 2 };

    // Notification state.
    QString NotifyTitle;
    QString NotifyText;
    int CheckFailure = NoAccountFailed;
    int StatusNotice = NoStatusNotice;
    bool StatusNoticeShown = false;
    bool SettingsFromPrompt = false;
    qint64 NewMailTotal = 0;

    // Start-up and activation flags.
    bool FirstRun = false;
    bool ClientIconMissing = false;
    bool ForceToggle = false;
    // First setup is under way: leaving the settings window without saving ends the program.
    bool FirstSetup = false;

    // The mail client last resolved, or "aucunsoft" when the chosen program file is missing.
    QString MailClientCommand;

    // The pictures last taken from the other mail client's program file.
    QPixmap ClientIconLarge;
    QPixmap ClientIconSmall;
    // The same picture at every size it has, for the tray.
    QIcon ClientIcon;

    bool anyAccountFailed() const
    {
        return CheckFailure == EveryAccountFailed || CheckFailure == SomeAccountsFailed;
    }
    bool statusNoticePending() const
    {
        return StatusNotice == ReadyNotice || StatusNotice == DeactivatedNotice;
    }
};
