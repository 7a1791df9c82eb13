/*
 * Round-trips each account's sign-in way through SettingsStore and checks how Configuration hands
 * it to the mail layer. Each fixture backs one SettingsStore with a FakeDesktop's settings file,
 * vault, autostart and prompts. A Configuration is loaded, edited and saved, then a second one is
 * loaded and compared, while the raw file is read through the fake. Readiness rows check
 * isComplete for each way. The last tests call mailAccount with an account number one above the
 * index in accounts, the same numbering the setting keys use.
 */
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
    // Every test starts with setting "05" already written, before any Configuration loads from the
    // store.
    SignInSettings() { store.WriteSetting(u"05"_qs, u"5"_qs); }

    FakeDesktop fake;
    // The store and the tests share the fake's file, so a test can read what was really written
    // beside what the store reads back.
    SettingsStore store { fake.settingsFile, fake.vault, fake.autostart, fake.prompts };
};

TEST_F(SignInSettings, CommandAccountsRoundTripAndOthersStayPasswordAccounts)
{
    Configuration saved;
    ASSERT_TRUE(saved.load(store));
    // The brace list fills the fields in order: title, login, password, server, a flag, the
    // sign-in way and the command. Index 1 is kept under keys ending in 2.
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
    // The command way is written as "commande" under the number 2, for index 1.
    EXPECT_EQ(store.ReadSetting(u"Connexion2"_qs), u"commande"_qs);
    // Password accounts that never used a command are saved with the values they always had.
    EXPECT_FALSE(fake.settingsFile.contains(u"Connexion3"_qs));

    // Back to the password: the choice is written, the command kept for a later return.
    loaded.accounts[1].signIn = Configuration::SignIn::Password;
    // Switching back writes "motdepasse" but leaves CommandeJeton2 as it was, so choosing the
    // command again finds it.
    loaded.save(store);
    EXPECT_EQ(store.ReadSetting(u"Connexion2"_qs), u"motdepasse"_qs);
    EXPECT_EQ(store.ReadSetting(u"CommandeJeton2"_qs), u"oama access anna@hotmail.fr"_qs);
}

// The desktop's account and the provider's sign-in come back as they were saved; the renewal
// token is a secret, protected in the file as the passwords are.
TEST_F(SignInSettings, DesktopAndProviderAccountsRoundTripWithTheRenewalTokenProtected)
{
    Configuration saved;
    ASSERT_TRUE(saved.load(store));
    Configuration::Account &desktop = saved.accounts[0];
    desktop.title = u"Bureau"_qs;
    desktop.signIn = Configuration::SignIn::DesktopAccount;
    // The desktop account id is an opaque string that must come back unchanged.
    desktop.desktopAccount = u"account_1718000000_0"_qs;
    desktop.checked = true;
    Configuration::Account &signedIn = saved.accounts[2];
    // Login and password stay empty. The address to log in as is kept in signedInAs instead.
    signedIn = { u"Gmail"_qs, {}, {}, u"imaps://imap.gmail.com"_qs, true,
        Configuration::SignIn::ProviderSignIn };
    signedIn.provider = Configuration::Provider::Google;
    signedIn.refreshToken = u"1//0renewal-secret"_qs;
    signedIn.signedInAs = u"anna@gmail.com"_qs;
    saved.save(store);

    Configuration loaded;
    ASSERT_TRUE(loaded.load(store));
    EXPECT_EQ(loaded.accounts[0].signIn, Configuration::SignIn::DesktopAccount);
    EXPECT_EQ(loaded.accounts[0].desktopAccount, u"account_1718000000_0"_qs);
    EXPECT_TRUE(loaded.accounts[0].isWatched()) << "the desktop brings the login and server";
    EXPECT_EQ(loaded.accounts[2].signIn, Configuration::SignIn::ProviderSignIn);
    EXPECT_EQ(loaded.accounts[2].provider, Configuration::Provider::Google);
    EXPECT_EQ(loaded.accounts[2].refreshToken, u"1//0renewal-secret"_qs);
    EXPECT_EQ(loaded.accounts[2].signedInAs, u"anna@gmail.com"_qs);
    EXPECT_TRUE(loaded.accounts[2].isWatched());
    EXPECT_EQ(store.ReadSetting(u"Connexion1"_qs), u"bureau"_qs);
    EXPECT_EQ(store.ReadSetting(u"Connexion3"_qs), u"google"_qs);
    // Once unscrambled, the stored value must be non-empty and must not contain the token's
    // distinctive part, so a merely scrambled copy of the token would fail here.
    const QByteArray kept
        = SettingsStore::unscramble(fake.settingsFile.read(u"JetonRenouvellement3"_qs).text);
    EXPECT_FALSE(kept.contains("renewal-secret")) << kept.constData();
    EXPECT_FALSE(kept.isEmpty());

    // Changing only the provider rewrites Connexion3 from "google" to "microsoft": for these
    // accounts the provider's name is the stored sign-in choice.
    loaded.accounts[2].provider = Configuration::Provider::Microsoft;
    loaded.save(store);
    EXPECT_EQ(store.ReadSetting(u"Connexion3"_qs), u"microsoft"_qs);
}

// A settings file from before sign-in choices, or one edited by hand, holds password accounts.
TEST_F(SignInSettings, MissingOrUnknownChoiceIsThePassword)
{
    // An unknown choice "jeton" loads as the password way even with a command beside it, as does
    // every account with no choice at all.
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
    // What isComplete must return for account.
    bool complete;
};

class SignInReadiness : public ::testing::TestWithParam<Readiness>
{
};

TEST_P(SignInReadiness, NeedsTheSecretOfItsWay)
{
    EXPECT_EQ(GetParam().account.isComplete(), GetParam().complete);
}

// Short alias that keeps the command rows on one line.
const auto Command = Configuration::SignIn::TokenCommand;

// Only the title and sign-in way are set besides the id; login, password and server stay empty, so
// completeness rests on the id alone.
Configuration::Account desktopAccount(QString id)
{
    Configuration::Account account { u"T"_qs };
    account.signIn = Configuration::SignIn::DesktopAccount;
    account.desktopAccount = std::move(id);
    return account;
}

// As with the desktop helper, only the refresh token decides completeness; an empty one means
// never signed in.
Configuration::Account providerAccount(QString refreshToken)
{
    Configuration::Account account { u"T"_qs };
    account.signIn = Configuration::SignIn::ProviderSignIn;
    account.refreshToken = std::move(refreshToken);
    return account;
}

// With no server the account still counts as complete, since mailAccount falls back to the
// provider's own server, as SignInProviderAccount checks.
Configuration::Account providerServerAccount()
{
    Configuration::Account account = providerAccount(u"r"_qs);
    account.server.clear();
    return account;
}

// A password account needs its password, and a command account needs its command: a password alone
// does not complete it.
INSTANTIATE_TEST_SUITE_P(Accounts, SignInReadiness,
    ::testing::Values(Readiness { "password_account_with_password",
                          { u"T"_qs, u"l"_qs, u"p"_qs, u"s"_qs }, true },
        Readiness { "password_account_without_password", { u"T"_qs, u"l"_qs, {}, u"s"_qs }, false },
        Readiness { "command_account_with_command",
            { u"T"_qs, u"l"_qs, {}, u"s"_qs, false, Command, u"c"_qs }, true },
        Readiness { "command_account_with_only_a_password",
            { u"T"_qs, u"l"_qs, u"p"_qs, u"s"_qs, false, Command, {} }, false },
        Readiness { "desktop_account_chosen", desktopAccount(u"account_1"_qs), true },
        Readiness { "desktop_account_none_chosen", desktopAccount({}), false },
        Readiness { "provider_account_signed_in", providerAccount(u"r"_qs), true },
        Readiness { "provider_account_never_signed_in", providerAccount({}), false },
        Readiness { "provider_account_on_the_providers_server", providerServerAccount(), true }),
    [](const ::testing::TestParamInfo<Readiness> &row) { return std::string(row.param.name); });

// The mail layer gets the command instead of the password, and never a password the window
// may still hold for an account that left it.
TEST(SignInAccount, CommandAccountCarriesItsCommandAndNoPassword)
{
    Configuration configuration;
    // Account 1 still holds an old password, yet once the command is chosen mailAccount must pass
    // the command and neither that password nor an access token.
    configuration.accounts[0] = { u"T"_qs, u"anna"_qs, u"old password"_qs,
        u"imaps://imap.gmail.com"_qs, true, Command, u"oama access anna"_qs };
    configuration.accounts[1] = { u"T"_qs, u"anna"_qs, u"s3cret"_qs, u"pop.exemple.fr"_qs, true };
    // Number 1 reads accounts[0]; number 2 below reads accounts[1], a plain password account.
    const mail::Account account = mailAccount(configuration, 1);
    EXPECT_EQ(account.signIn, mail::SignIn::AccessToken);
    EXPECT_EQ(account.tokenCommand, u"oama access anna"_qs);
    EXPECT_TRUE(account.password.isEmpty());
    EXPECT_TRUE(account.accessToken.isEmpty());
    const mail::Account plain = mailAccount(configuration, 2);
    EXPECT_EQ(plain.signIn, mail::SignIn::Password);
    EXPECT_EQ(plain.password, u"s3cret"_qs);
}

// An account signed in through its provider logs in as the address it signed in as, on the
// provider's server unless one is typed, with its renewal token for the token's source and no
// password the window may still hold.
struct ProviderMailAccount
{
    const char *name;
    Configuration::Provider provider;
    QString serverField;
    QString server;
    QString providerName;
};

void PrintTo(const ProviderMailAccount &row, std::ostream *out)
{
    *out << row.name;
}

class SignInProviderAccount : public ::testing::TestWithParam<ProviderMailAccount>
{
};

TEST_P(SignInProviderAccount, LogsInAsTheAddressSignedIn)
{
    const ProviderMailAccount &row = GetParam();
    Configuration configuration;
    Configuration::Account &settings = configuration.accounts[1];
    // The typed login and old password are set so the test can show they are ignored in favour of
    // signedInAs and the access-token way.
    settings = { u"T"_qs, u"typed login"_qs, u"old password"_qs, row.serverField, true };
    settings.signIn = Configuration::SignIn::ProviderSignIn;
    settings.provider = row.provider;
    settings.refreshToken = u"M.R3_renewal"_qs;
    settings.signedInAs = u"anna@example.org"_qs;

    // Number 2 selects accounts[1], the account set up above.
    const mail::Account account = mailAccount(configuration, 2);

    EXPECT_EQ(account.server, row.server);
    EXPECT_EQ(account.login, u"anna@example.org"_qs);
    EXPECT_EQ(account.signIn, mail::SignIn::AccessToken);
    EXPECT_EQ(account.provider, row.providerName);
    EXPECT_EQ(account.refreshToken, u"M.R3_renewal"_qs);
    EXPECT_TRUE(account.password.isEmpty());
    EXPECT_TRUE(account.tokenCommand.isEmpty());
    EXPECT_TRUE(account.accessToken.isEmpty());
}

// With an empty server field each provider's IMAPS server is used. A typed server is passed on
// unchanged, and the provider reaches the mail layer by its lower-case name.
INSTANTIATE_TEST_SUITE_P(Providers, SignInProviderAccount,
    ::testing::Values(ProviderMailAccount { "microsoft", Configuration::Provider::Microsoft, {},
                          u"imaps://outlook.office365.com"_qs, u"microsoft"_qs },
        ProviderMailAccount { "google", Configuration::Provider::Google, {},
            u"imaps://imap.gmail.com"_qs, u"google"_qs },
        ProviderMailAccount { "typed_server", Configuration::Provider::Google,
            u"pop3s://pop.gmail.com"_qs, u"pop3s://pop.gmail.com"_qs, u"google"_qs }),
    [](const ::testing::TestParamInfo<ProviderMailAccount> &row) {
        // The row's name becomes the suffix of the test's name.
        return std::string(row.param.name);
    });

} // namespace
