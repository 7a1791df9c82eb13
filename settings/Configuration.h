#pragma once

#include "platform/accounts/ProviderSignIn.h"

#include <QString>

#include <array>

class SettingsStore;

// The program's configuration: what loading read from the store, then what the user types in
// the open settings window, saved or not. The mail check, its schedule, the tray icon and the
// mail client launcher read it; only the settings window changes it, and every close of that
// window loads it again from the store.
class Configuration
{
public:
    // Numbered as the tray icon's tips number the clients.
    enum class MailClient { None = 0, OutlookExpress = 1, ThunderBird = 2, Other = 3 };

    // How an account proves who it is to its server.
    enum class SignIn {
        Password, // the password typed in the window
        TokenCommand, // an OAuth2 access token that tokenCommand prints before each login
        DesktopAccount, // one of the desktop's online accounts, which gives server, name and key
        ProviderSignIn, // the program's own sign-in with the provider, through the browser
    };
    // Whose sign-in, for SignIn::ProviderSignIn.
    using Provider = ProviderSignIn::Provider;

    struct Account
    {
        QString title;
        QString login;
        QString password;
        QString server;
        // Its check box is ticked; it counts only while the account is complete.
        bool checked = false;
        SignIn signIn = SignIn::Password;
        QString tokenCommand = {}; // the program and its arguments, which print the access token
        QString desktopAccount = {}; // the desktop's own name of its online account
        Provider provider = Provider::Microsoft;
        // What the provider's sign-in gave: a secret kept as the passwords are, and the address
        // the user signed in as.
        QString refreshToken = {};
        QString signedInAs = {};
        // The readiness rule: a box counts only while its account's four fields hold text; an
        // account that signs in otherwise needs what its way of signing in takes instead of a
        // password, a desktop account brings its own login and server, and a provider's sign-in
        // its login and, unless one is typed, its server.
        bool isComplete() const;
        bool isWatched() const { return checked && isComplete(); }
    };

    static constexpr int ShortestInterval = 1;
    static constexpr int LongestInterval = 15;

    // Every value from the store, in store order, over the values of a new configuration; false
    // at an interval that is no decimal number, where loading stops and the rest keeps its
    // value at creation. A box is ticked only for a complete account.
    bool load(SettingsStore &store);
    // Writes every value in store order; nothing of the configuration changes.
    void save(SettingsStore &store) const;

    // Account 1 to 3.
    const Account &account(int account) const { return accounts.at(account - 1); }
    bool isWatched(int account) const { return this->account(account).isWatched(); }
    bool hasWatchedAccount() const;

    MailClient mailClient = MailClient::None;
    QString otherClientProgram;
    QString otherClientName;
    int minutes = 5;
    bool soundOn = false;
    QString soundFile;
    std::array<Account, 3> accounts;
    bool startWithSession = false;
    // A periodic check announces only mail it had not announced before, and a failure only
    // when it starts ("N'annoncer que les nouveaux messages").
    bool newMailOnly = false;
    // The tray icon shows the number of messages waiting.
    bool countOnIcon = false;
    // Loading went past the interval, so the stored start-with-session choice was read.
    bool loadedWhole = false;
};
