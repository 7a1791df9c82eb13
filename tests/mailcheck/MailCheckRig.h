#pragma once

#include "support/Recorders.h"

#include "app/KnownServers.h"
#include "app/MailCheck.h"
#include "settings/AccountStatus.h"
#include "settings/Configuration.h"
#include "settings/SettingsStore.h"

#include <QList>

#include <gtest/gtest.h>

// The mail check on a configuration the tests fill in, with what it learns kept in a real
// account status and real known servers, and recorders for the desktop; the notices it hands
// over are kept in `shown`.
class MailCheckRig : public ::testing::Test
{
protected:
    // A saved configuration past its first setup ("Autre" named "Courrier", 5 minutes, no
    // account), loaded as the program loads it. The desktop's online accounts are a fake unless
    // the test gives others.
    explicit MailCheckRig(OnlineAccounts *given = nullptr)
        : desktopAccounts(given ? *given : fake.onlineAccounts)
    {
        store.WriteSetting(QStringLiteral("02"), QStringLiteral("Autre"));
        store.WriteSetting(QStringLiteral("04"), QStringLiteral("Courrier"));
        store.WriteSetting(QStringLiteral("05"), QStringLiteral("5"));
        EXPECT_TRUE(configuration.load(store));
    }

    // Account 1 to 3, filled in and ticked, as typed into the open settings window.
    void setAccount(int account, const QString &title, const QString &login,
        const QString &password, const QString &server)
    {
        configuration.accounts.at(account - 1) = { title, login, password, server, true };
    }

    // The notice handed over last; fails the test when there is none.
    MailNotice lastNotice() const
    {
        EXPECT_FALSE(shown.isEmpty()) << "no notice was handed over";
        return shown.isEmpty() ? MailNotice {} : shown.constLast();
    }

    FakeDesktop fake;
    OnlineAccounts &desktopAccounts;
    Desktop desktop = fake.desktop();
    SettingsStore store { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
    Configuration configuration;
    AccountStatus status;
    KnownServers known;
    QList<MailNotice> shown;
    MailCheck check { configuration, status, known, fake.sound, fake.prompts, fake.programOutput,
        fake.providerSignIn, desktopAccounts,
        [this](const MailNotice &notice) { shown.append(notice); } };
};
