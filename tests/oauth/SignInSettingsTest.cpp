#include "support/Recorders.h"

#include "app/AccessTokens.h"
#include "settings/Configuration.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

// How each account signs in, as the configuration keeps it in the store and hands it to the
// mail layer.

namespace {

class SignInSettings : public ::testing::Test
{
protected:
    SignInSettings() { store.WriteSetting(u"05"_qs, u"5"_qs); }

    FakeDesktop fake;
    SettingsStore store { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
};

TEST_F(SignInSettings, CommandAccountsRoundTripAndOthersStayPasswordAccounts)
{
    Configuration saved;
    ASSERT_TRUE(saved.load(store));
    saved.accounts[1]
        = { u"Hotmail"_qs, u"anna@hotmail.fr"_qs, {}, u"imaps://outlook.office365.com"_qs, true,
              Configuration::SignIn::TokenCommand, u"oama access anna@hotmail.fr"_qs };
    saved.accounts[2] = { u"Maison"_qs, u"anna"_qs, u"s3cret"_qs, u"pop.exemple.fr"_qs, true };
    saved.save(store);

    Configuration loaded;
    ASSERT_TRUE(loaded.load(store));

    EXPECT_EQ(loaded.accounts[1].signIn, Configuration::SignIn::TokenCommand);
    EXPECT_EQ(loaded.accounts[1].tokenCommand, u"oama access anna@hotmail.fr"_qs);
    EXPECT_TRUE(loaded.accounts[1].isWatched()) << "a command account needs no password";
    EXPECT_EQ(loaded.accounts[2].signIn, Configuration::SignIn::Password);
    EXPECT_TRUE(loaded.accounts[2].isWatched());
    EXPECT_EQ(store.ReadSetting(u"Connexion2"_qs), u"commande"_qs);
    // Password accounts that never used a command are saved with the values they always had.
    EXPECT_FALSE(fake.settingsFile.contains(u"Connexion3"_qs));

    // Back to the password: the choice is written, the command kept for a later return.
    loaded.accounts[1].signIn = Configuration::SignIn::Password;
    loaded.save(store);
    EXPECT_EQ(store.ReadSetting(u"Connexion2"_qs), u"motdepasse"_qs);
    EXPECT_EQ(store.ReadSetting(u"CommandeJeton2"_qs), u"oama access anna@hotmail.fr"_qs);
}

// A settings file from before sign-in choices, or one edited by hand, holds password accounts.
TEST_F(SignInSettings, MissingOrUnknownChoiceIsThePassword)
{
    store.WriteSetting(u"Connexion1"_qs, u"jeton"_qs);
    store.WriteSetting(u"CommandeJeton1"_qs, u"oama access anna"_qs);
    Configuration loaded;
    ASSERT_TRUE(loaded.load(store));
    for (const Configuration::Account &account : loaded.accounts)
        EXPECT_EQ(account.signIn, Configuration::SignIn::Password);
}

struct Readiness
{
    const char *name;
    Configuration::Account account;
    bool complete;
};

class SignInReadiness : public ::testing::TestWithParam<Readiness>
{
};

TEST_P(SignInReadiness, NeedsTheSecretOfItsWay)
{
    EXPECT_EQ(GetParam().account.isComplete(), GetParam().complete);
}

const auto Command = Configuration::SignIn::TokenCommand;

INSTANTIATE_TEST_SUITE_P(Accounts, SignInReadiness,
    ::testing::Values(Readiness { "password_account_with_password",
                          { u"T"_qs, u"l"_qs, u"p"_qs, u"s"_qs }, true },
        Readiness { "password_account_without_password", { u"T"_qs, u"l"_qs, {}, u"s"_qs }, false },
        Readiness { "command_account_with_command",
            { u"T"_qs, u"l"_qs, {}, u"s"_qs, false, Command, u"c"_qs }, true },
        Readiness { "command_account_with_only_a_password",
            { u"T"_qs, u"l"_qs, u"p"_qs, u"s"_qs, false, Command, {} }, false }),
    [](const ::testing::TestParamInfo<Readiness> &row) { return std::string(row.param.name); });

// The mail layer gets the command instead of the password, and never a password the window
// may still hold for an account that left it.
TEST(SignInAccount, CommandAccountCarriesItsCommandAndNoPassword)
{
    Configuration configuration;
    configuration.accounts[0] = { u"T"_qs, u"anna"_qs, u"old password"_qs,
        u"imaps://imap.gmail.com"_qs, true, Command, u"oama access anna"_qs };
    configuration.accounts[1] = { u"T"_qs, u"anna"_qs, u"s3cret"_qs, u"pop.exemple.fr"_qs, true };
    const mail::Account account = mailAccount(configuration, 1);
    EXPECT_EQ(account.signIn, mail::SignIn::AccessToken);
    EXPECT_EQ(account.tokenCommand, u"oama access anna"_qs);
    EXPECT_TRUE(account.password.isEmpty());
    EXPECT_TRUE(account.accessToken.isEmpty());
    const mail::Account plain = mailAccount(configuration, 2);
    EXPECT_EQ(plain.signIn, mail::SignIn::Password);
    EXPECT_EQ(plain.password, u"s3cret"_qs);
}

} // namespace
