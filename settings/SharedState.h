#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The state the forms share for the whole run: the notification being composed and shown,
// and the flags of start-up, first setup and activation.
struct SharedState
{
    // Notification state.
    QString NotifyTitle;
    QString NotifyText;
    int CheckFailure = 0; // 0 no watched account failed, 1 all failed, 2 some failed
    int StatusNotice = 0; // 0 none, 1 ready notice pending, 2 deactivated notice pending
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
};
