/*
 * Builds the real main window over recorded desktop services and a settings store that each test
 * fills first, plus scripted POP3 servers for account 1. Set-up values go into the store before
 * start(), which makes the main window and then its settings window. stop() and the destructor
 * drop the window and then run pending deferred deletions, so closed windows are freed before the
 * next start() or the end of the test.
 */
#include "support/MainWindowFixture.h"

#include "settings/TForm2.h"
#include "support/ScriptedServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

MainWindowFixture::MainWindowFixture()
    : desktop(fake.desktop())
    , store(fake.settingsFile, fake.vault, fake.autostart, fake.prompts)
{ }

MainWindowFixture::~MainWindowFixture()
{
    // The window was built on the fixture's desktop and store, so it goes first, before those
    // members are destroyed.
    m_form.reset();
    releaseClosedWindows();
}

void MainWindowFixture::releaseClosedWindows()
{
    // Runs only the deferred deletions already posted, so windows closed with deleteLater are
    // destroyed now instead of at some later event-loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MainWindowFixture::storeSetUp(const Values &values)
{
    Values all { { "02", "ThunderBird" }, { "03", "" }, { "04", "" }, { "05", "7" },
        { "06", "aucunealerte" }, { "07", "" }, { "20", "arzrjyk" }, { "21", "lfjkdgs" },
        { "22", "juntrev" }, { "23", "Rien" } };
    // The caller's pairs are written after the defaults, so a pair naming a default setting is
    // written after that default.
    all += values;
    for (const auto &[name, text] : all)
        store.WriteSetting(name, text);
    // Clears the records so a test sees only the writes and prompts that come after set-up.
    fake.settingsFile.writes.clear();
    fake.prompts.shown.clear();
}

void MainWindowFixture::storeWatchedAccount(const QString &server, const Values &values)
{
    // The account pairs come before the caller's, so the caller's values are written after them;
    // this "20" is written after the default one.
    storeSetUp(Values { { "08", "Maison" }, { "09", "jdupont" }, { "10", "s3cret" },
                   { "11", server }, { "20", "verifcpt1" } }
        + values);
}

TForm1 &MainWindowFixture::start()
{
    m_form = std::make_unique<TForm1>(desktop, store);
    m_form->createSettingsWindow();
    return *m_form;
}

void MainWindowFixture::stop()
{
    m_form.reset();
    releaseClosedWindows();
}

void MainWindowFixture::finishCheck()
{
    // ASSERT_TRUE only returns from finishCheck() and fails the test when the check still runs
    // after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_form->mailCheck().isRunning(); }, 20000));
}

namespace {

using Server = ScriptedServer;

QList<Server::Step> loginAndEmptyStat()
{
    // The server refuses CAPA, so the client logs in with USER and PASS; STAT then reports zero
    // messages.
    return { Server::says("+OK ready"), Server::hears("CAPA"), Server::says("-ERR"),
        Server::hears("USER jdupont"), Server::says("+OK"), Server::hears("PASS s3cret"),
        Server::says("+OK"), Server::hears("STAT"), Server::says("+OK 0 0"),
        Server::hears("QUIT") };
}

} // namespace

std::unique_ptr<ScriptedServer> emptyMailboxServer()
{
    return std::make_unique<Server>(
        loginAndEmptyStat() + QList<Server::Step> { Server::says("+OK bye"), Server::closes() });
}

std::unique_ptr<ScriptedServer> refusesQuitServer()
{
    // Refuses the QUIT and closes the connection anyway.
    return std::make_unique<Server>(loginAndEmptyStat()
        + QList<Server::Step> { Server::says("-ERR not now"), Server::closes() });
}
