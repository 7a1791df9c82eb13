#pragma once

#include "settings/MainWindowLink.h"

#include <QAction>
#include <QStringList>
#include <QTimer>

class SettingsWindows;

// The main window as the settings window sees it: real timers and menu item, pictures of
// distinct colours, and activation calls that record themselves and keep their documented
// effect on the activation state.
class FakeMainWindow final : public MainWindowLink
{
public:
    FakeMainWindow();

    QTimer &Timer1() override { return m_timer1; }
    QTimer &Timer2() override { return m_timer2; }
    int &Timer2Tag() override { return m_timer2Tag; }
    QAction &Desactiver1() override { return m_desactiver1; }
    MainPictures &pictures() override { return m_pictures; }

    void Desactiver1Click() override;
    void Inactif() override;
    void ModTray() override;
    void ShowStatusNotice(const QString &kind) override;
    void closeMainWindow() override;

    bool deactivated() const { return m_desactiver1.isChecked(); }
    void startTimers();

    SettingsWindows *windows = nullptr;
    QStringList calls;
    // The tray picture each deactivation was built from.
    QList<QPixmap> deactivatedFrom;

private:
    void deactivate();

    QTimer m_timer1;
    QTimer m_timer2;
    int m_timer2Tag = 0;
    QAction m_desactiver1;
    MainPictures m_pictures;
};
