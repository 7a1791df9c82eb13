#include "support/FakeMainWindow.h"

#include "settings/SettingsWindows.h"
#include "settings/TForm2.h"
#include "support/Recorders.h"

FakeMainWindow::FakeMainWindow()
{
    m_timer1.setInterval(300000);
    m_timer2.setInterval(5000);
    m_pictures.Image1 = colourPicture(Qt::gray, 16);
    m_pictures.Image2 = colourPicture(Qt::darkCyan, 16);
    m_pictures.Image3 = colourPicture(QColor(0xd8, 0x6a, 0x1c), 16);
    m_pictures.Image4 = colourPicture(Qt::darkGray, 32);
    m_pictures.Image5 = colourPicture(Qt::cyan, 32);
    m_pictures.Image6 = colourPicture(QColor(0xfb, 0xd9, 0xbd), 32);
    m_pictures.Image7 = colourPicture(Qt::red, 16);
    m_pictures.Icon = colourPicture(Qt::blue, 16);
}

void FakeMainWindow::startTimers()
{
    m_timer1.start();
    m_timer2.start();
}

void FakeMainWindow::suspendChecks()
{
    m_timer1.stop();
    m_timer2.stop();
}

// A cancel lets the periodic checks go on, any other close brings a first check.
void FakeMainWindow::resumeAfterSettings(SettingsClose close)
{
    resumes << close;
    if (!m_deactivated)
        (close == SettingsClose::Cancel ? m_timer1 : m_timer2).start();
}

void FakeMainWindow::deactivate()
{
    m_deactivated = true;
    suspendChecks();
    deactivatedFrom << m_pictures.Image1;
}

// Without a watched account it deactivates, or asks the cannot-activate question when already
// deactivated; with one it toggles.
void FakeMainWindow::Desactiver1Click()
{
    calls << QStringLiteral("Desactiver1Click");
    const bool watched = windows && windows->exists() && windows->Form2().hasWatchedAccount();
    if (!m_deactivated)
        deactivate();
    else if (watched)
        m_deactivated = false;
    else
        calls << QStringLiteral("cannot-activate question");
}

// Checked means activate, unchecked means deactivate from the current tray picture.
void FakeMainWindow::Inactif()
{
    calls << QStringLiteral("Inactif");
    if (m_deactivated)
        m_deactivated = false;
    else
        deactivate();
}

void FakeMainWindow::ModTray()
{
    calls << QStringLiteral("ModTray");
}

void FakeMainWindow::ShowStatusNotice(const QString &kind)
{
    calls << QStringLiteral("ShowStatusNotice ") + kind;
}

void FakeMainWindow::closeMainWindow()
{
    calls << QStringLiteral("closeMainWindow");
}
