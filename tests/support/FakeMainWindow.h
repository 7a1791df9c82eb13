#pragma once

#include "settings/MainWindowLink.h"
#include "settings/ScheduleLink.h"

#include <QStringList>
#include <QTimer>

class SettingsWindows;

// The main window and its check schedule as the settings window sees them: real timers, the
// activation switch, pictures of distinct colours, and activation calls that record themselves
// and keep their documented effect on the activation state.
class FakeMainWindow final : public MainWindowLink, public ScheduleLink
{
public:
    FakeMainWindow();

    ScheduleLink &schedule() override { return *this; }
    MainPictures &pictures() override { return m_pictures; }

    void Desactiver1Click() override;
    void Inactif() override;
    void ModTray() override;
    void ShowStatusNotice(const QString &kind) override;
    void closeMainWindow() override;

    bool deactivated() const override { return m_deactivated; }
    void clearDeactivated() override { m_deactivated = false; }
    void setCheckInterval(int minutes) override { m_timer1.setInterval(minutes * 60000); }
    void suspendChecks() override;
    void startFirstCheck() override { m_timer2.start(); }
    void resumeAfterSettings(SettingsClose close) override;

    QTimer &Timer1() { return m_timer1; }
    QTimer &Timer2() { return m_timer2; }
    void setDeactivated(bool deactivated) { m_deactivated = deactivated; }
    void startTimers();

    SettingsWindows *windows = nullptr;
    QStringList calls;
    // The tray picture each deactivation was built from.
    QList<QPixmap> deactivatedFrom;
    // How each close of the settings window asked the checks to resume.
    QList<SettingsClose> resumes;

private:
    void deactivate();

    QTimer m_timer1;
    QTimer m_timer2;
    bool m_deactivated = false;
    MainPictures m_pictures;
};
