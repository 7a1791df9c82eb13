/*
 * Reads a Configuration from a SettingsStore and writes it back, with every value kept as text:
 * booleans and choices as fixed words, numbers in decimal. Tables of member pointers pair each
 * account field with its key in SettingsKeys, so load and save walk the same fields in the same
 * order for each account. load starts from a default Configuration and sets loadedWhole only once
 * every value is read. save writes an account's sign-in values only when the account does not sign
 * in by password, or when the store already holds its way of signing in.
 */
#include "settings/Configuration.h"

#include "settings/SettingsStore.h"

#include <algorithm>

namespace {

// Load compares stored texts exactly, so any other text, including a change of case, reads as off.
const QString soundOnText = QStringLiteral("Alerte");
const QString startOnText = QStringLiteral("Démarrage");
const QString optionOnText = QStringLiteral("Oui");
const QString optionOffText = QStringLiteral("Non");

// The mail client choices by their stored texts, in the order of `MailClient` from 1.
const QString clientTexts[3]
    = { QStringLiteral("Outlook"), QStringLiteral("ThunderBird"), QStringLiteral("Autre") };

// The checks before a save leave no configuration without a client.
QString clientText(Configuration::MailClient client)
{
    // None is written as the third text, which storedClient reads back as the value 3, not as
    // None.
    return client == Configuration::MailClient::None ? clientTexts[2]
                                                     : clientTexts[static_cast<int>(client) - 1];
}

// The on and off texts of the three "watch this account" values.
const QString watchOnTexts[3]
    = { QStringLiteral("verifcpt1"), QStringLiteral("cpt2verif"), QStringLiteral("3verifcpt") };
// These are only written; load compares with the on text alone, so these and any other value read
// as unticked.
const QString watchOffTexts[3]
    = { QStringLiteral("arzrjyk"), QStringLiteral("lfjkdgs"), QStringLiteral("juntrev") };

// How each account signs in, by its stored text; a missing or unknown value is the password.
const QString passwordText = QStringLiteral("motdepasse");
struct StoredSignIn
{
    QString text;
    Configuration::SignIn signIn;
    Configuration::Provider provider;
};
// signInText returns the text of the first row that matches; the password has no row and is the
// fallback.
const StoredSignIn storedSignIns[] = {
    { QStringLiteral("commande"), Configuration::SignIn::TokenCommand, {} },
    { QStringLiteral("bureau"), Configuration::SignIn::DesktopAccount, {} },
    { QStringLiteral("microsoft"), Configuration::SignIn::ProviderSignIn,
        Configuration::Provider::Microsoft },
    { QStringLiteral("google"), Configuration::SignIn::ProviderSignIn,
        Configuration::Provider::Google },
};

void loadSignIn(Configuration::Account &account, const QString &text)
{
    const auto stored = std::ranges::find(storedSignIns, text, &StoredSignIn::text);
    // An unknown or empty text leaves signIn and provider as they were, which in load are those of
    // a default Configuration.
    if (stored == std::end(storedSignIns))
        return;
    account.signIn = stored->signIn;
    account.provider = stored->provider;
}

QString signInText(const Configuration::Account &account)
{
    for (const StoredSignIn &stored : storedSignIns) {
        // The provider matters only for a provider sign-in: a Google sign-in skips the microsoft
        // row and gives "google".
        const bool sameProvider = account.signIn != Configuration::SignIn::ProviderSignIn
            || account.provider == stored.provider;
        if (stored.signIn == account.signIn && sameProvider)
            return stored.text;
    }
    return passwordText;
}

// The values that keep each way of signing in, beside the password's own.
struct SignInField
{
    QString Configuration::Account::*field;
    QString SettingsKeys::SignIn::*name;
};
// All four are read together, and written together when written, whatever way of signing in the
// account uses.
const SignInField signInFields[4] = {
    { &Configuration::Account::tokenCommand, &SettingsKeys::SignIn::tokenCommand },
    { &Configuration::Account::desktopAccount, &SettingsKeys::SignIn::desktopAccount },
    { &Configuration::Account::refreshToken, &SettingsKeys::SignIn::refreshToken },
    { &Configuration::Account::signedInAs, &SettingsKeys::SignIn::signedInAs },
};

// The four fields of an account in store order, each with the name of the value that keeps it.
struct StoredField
{
    QString Configuration::Account::*field;
    QString SettingsKeys::Account::*name;
};
const StoredField storedFields[4] = {
    { &Configuration::Account::title, &SettingsKeys::Account::title },
    { &Configuration::Account::login, &SettingsKeys::Account::login },
    { &Configuration::Account::password, &SettingsKeys::Account::password },
    { &Configuration::Account::server, &SettingsKeys::Account::server },
};

Configuration::MailClient storedClient(const QString &text)
{
    const auto chosen = std::ranges::find(clientTexts, text);
    if (chosen == std::end(clientTexts))
        return Configuration::MailClient::None;
    // The index plus one is the enum value: "ThunderBird", at index 1, gives 2, while
    // "Thunderbird" matches nothing and gives None.
    return static_cast<Configuration::MailClient>(chosen - std::begin(clientTexts) + 1);
}

} // namespace

bool Configuration::Account::isComplete() const
{
    // Each way of signing in asks only for the fields it uses: a desktop account needs no login or
    // server.
    switch (signIn) {
    case SignIn::Password:
        return !title.isEmpty() && !login.isEmpty() && !password.isEmpty() && !server.isEmpty();
    case SignIn::TokenCommand:
        return !title.isEmpty() && !login.isEmpty() && !tokenCommand.isEmpty() && !server.isEmpty();
    case SignIn::DesktopAccount:
        return !title.isEmpty() && !desktopAccount.isEmpty();
    case SignIn::ProviderSignIn:
        // Without a server of its own, the provider's is used.
        return !title.isEmpty() && !refreshToken.isEmpty();
    }
    // Reached only for a signIn value outside the four cases.
    return false;
}

bool Configuration::hasWatchedAccount() const
{
    return std::ranges::any_of(accounts, &Account::isWatched);
}

// Any number is brought into the slider's range.
bool Configuration::load(SettingsStore &store)
{
    *this = Configuration();
    mailClient = storedClient(store.ReadSetting(SettingsKeys::MailClient));
    otherClientProgram = store.ReadSetting(SettingsKeys::OtherClientProgram);
    otherClientName = store.ReadSetting(SettingsKeys::OtherClientName);
    bool isNumber = false;
    const int storedMinutes = store.ReadSetting(SettingsKeys::CheckMinutes).toInt(&isNumber, 10);
    // A missing or non-decimal interval stops the load here, after the mail client fields are
    // read; the rest keep their defaults and loadedWhole stays false.
    if (!isNumber)
        return false;
    minutes = std::clamp(storedMinutes, ShortestInterval, LongestInterval);
    soundOn = store.ReadSetting(SettingsKeys::SoundOn) == soundOnText;
    soundFile = store.ReadSetting(SettingsKeys::SoundFile);
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        for (const StoredField &stored : storedFields)
            accounts[i].*stored.field = store.ReadSetting(SettingsKeys::Accounts[i].*stored.name);
        loadSignIn(accounts[i], store.ReadSetting(SettingsKeys::SignIns[i].signIn));
        for (const SignInField &stored : signInFields)
            accounts[i].*stored.field = store.ReadSetting(SettingsKeys::SignIns[i].*stored.name);
    }
    // This is a second pass, after every field and way of signing in is read, because the tick
    // holds only for a complete account: an incomplete one loads unticked whatever the store
    // holds.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        accounts[i].checked = accounts[i].isComplete()
            && store.ReadSetting(SettingsKeys::Accounts[i].watched) == watchOnTexts[i];
    startWithSession = store.ReadSetting(SettingsKeys::StartWithSession) == startOnText;
    newMailOnly = store.ReadSetting(SettingsKeys::NewMailOnly) == optionOnText;
    countOnIcon = store.ReadSetting(SettingsKeys::CountOnIcon) == optionOnText;
    loadedWhole = true;
    return true;
}

// Only the tick is written for an account, not whether it is complete.
void Configuration::save(SettingsStore &store) const
{
    store.WriteSetting(SettingsKeys::MailClient, clientText(mailClient));
    store.WriteSetting(SettingsKeys::OtherClientProgram, otherClientProgram);
    store.WriteSetting(SettingsKeys::OtherClientName, otherClientName);
    store.WriteSetting(SettingsKeys::CheckMinutes, QString::number(minutes));
    store.WriteSetting(
        SettingsKeys::SoundOn, soundOn ? soundOnText : QStringLiteral("aucunealerte"));
    store.WriteSetting(SettingsKeys::SoundFile, soundFile);
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        for (const StoredField &stored : storedFields)
            store.WriteSetting(SettingsKeys::Accounts[i].*stored.name, accounts[i].*stored.field);
    }
    for (std::size_t i = 0; i < accounts.size(); ++i)
        store.WriteSetting(SettingsKeys::Accounts[i].watched,
            accounts[i].checked ? watchOnTexts[i] : watchOffTexts[i]);
    store.WriteSetting(
        SettingsKeys::StartWithSession, startWithSession ? startOnText : QStringLiteral("Rien"));
    store.WriteSetting(SettingsKeys::NewMailOnly, newMailOnly ? optionOnText : optionOffText);
    store.WriteSetting(SettingsKeys::CountOnIcon, countOnIcon ? optionOnText : optionOffText);
    // A password account of a file that never held another way to sign in is saved as it always
    // was, with the values "02" to "23" alone.
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const SettingsKeys::SignIn &names = SettingsKeys::SignIns[i];
        const bool byPassword = accounts[i].signIn == SignIn::Password;
        // For a password account, the stored sign-in text is read before this save writes it. When
        // that text is empty, the five sign-in values are skipped. Any other way of signing in, or
        // a file that already holds one, writes all five, empty ones too.
        if (byPassword && store.ReadSetting(names.signIn).isEmpty())
            continue;
        store.WriteSetting(names.signIn, signInText(accounts[i]));
        for (const SignInField &stored : signInFields)
            store.WriteSetting(names.*stored.name, accounts[i].*stored.field);
    }
}
