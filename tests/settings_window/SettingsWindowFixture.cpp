/*
 * Builds the desktop and store from the fake's services and makes the main window lazily on the
 * first main(). restart() drops the main window and flushes deferred deletions, and the destructor
 * calls it, so the window goes before the fake and the store are destroyed.
 */
#include "SettingsWindowFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTabWidget>
#include <QTest>

// fake is declared before desktop and store, so it already exists when they are built from it.
SettingsWindowFixture::SettingsWindowFixture()
    : desktop(fake.desktop())
    , store(fake.settingsFile, fake.vault, fake.autostart, fake.prompts)
{ }

SettingsWindowFixture::~SettingsWindowFixture()
{
    restart();
}

void SettingsWindowFixture::restart()
{
    m_main.reset();
    // Without a running event loop, windows given to deleteLater would otherwise stay alive.
    releaseClosedWindows();
}

TForm1 &SettingsWindowFixture::main()
{
    if (!m_main)
        m_main = std::make_unique<TForm1>(desktop, store);
    return *m_main;
}

void SettingsWindowFixture::releaseClosedWindows()
{
    // A null receiver delivers the pending deletions of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SettingsWindowFixture::storeValues(const Values &values)
{
    for (const auto &[name, text] : values)
        store.WriteSetting(name, text);
    // Clearing these lets a test see only the writes and prompts that come after setup.
    fake.settingsFile.writes.clear();
    fake.prompts.shown.clear();
}

void SettingsWindowFixture::storeComplete()
{
    storeValues({ { "02", "ThunderBird" }, { "03", "" }, { "04", "" }, { "05", "7" },
        { "06", "Alerte" }, { "07", fake.makeFile("sons/arrivée.wav") }, { "08", "Maison" },
        { "09", "jdupont" }, { "10", "s3cret" }, { "11", "pop.exemple.fr" }, { "20", "verifcpt1" },
        { "21", "lfjkdgs" }, { "22", "juntrev" }, { "23", "Rien" } });
}

void SettingsWindowFixture::showActive(QWidget *page)
{
    TForm2 &window = form();
    window.PageControl1->setCurrentWidget(page);
    window.show();
    window.activateWindow();
    // A window that never becomes active fails the test but lets it go on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}
