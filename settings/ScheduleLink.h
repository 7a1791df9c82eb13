#pragma once

// How the settings window was closed: a cancel lets the periodic checks go on, any other close
// brings a first check 5 s later.
enum class SettingsClose { Cancel, SaveOrCloseBox };

// What the settings window and the tray icon ask of the check schedule: they suspend and
// resume the automatic checks and read the activation switch; they never hold its timers.
class ScheduleLink
{
public:
    // The activation switch: true while automatic checking is deactivated.
    virtual bool deactivated() const = 0;
    // Clears the switch alone, without its effects, so that the toggle that follows
    // deactivates whatever the state: a program already deactivated is deactivated anew.
    virtual void clearDeactivated() = 0;
    virtual void setCheckInterval(int minutes) = 0;
    // No check starts by itself: the periodic and first-check timers stop.
    virtual void suspendChecks() = 0;
    // A first check 5 s from now.
    virtual void startFirstCheck() = 0;
    // The settings window closed with a watched account: unless deactivated, checks resume as
    // the close says.
    virtual void resumeAfterSettings(SettingsClose close) = 0;

protected:
    ~ScheduleLink() = default;
};
