#pragma once

#include <QString>

#include <array>

// The names of the stored settings values, "02" to "23" (there is no "01"), then the notice
// options and each account's way to sign in. Every save writes them all in the order below;
// docs/names.md says what each holds and which control keeps it.
namespace SettingsKeys {

inline const QString MailClient = QStringLiteral("02"); // "Outlook", "ThunderBird" or "Autre"
inline const QString OtherClientProgram = QStringLiteral("03");
inline const QString OtherClientName = QStringLiteral("04");
inline const QString CheckMinutes = QStringLiteral("05");
inline const QString SoundOn = QStringLiteral("06"); // "Alerte" or "aucunealerte"
inline const QString SoundFile = QStringLiteral("07");

// One account's values; the password is also protected for this user.
struct Account
{
    QString title;
    QString login;
    QString password;
    QString server;
    QString watched; // the account's own on and off texts
};

inline const std::array<Account, 3> Accounts { {
    { QStringLiteral("08"), QStringLiteral("09"), QStringLiteral("10"), QStringLiteral("11"),
        QStringLiteral("20") },
    { QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
        QStringLiteral("21") },
    { QStringLiteral("16"), QStringLiteral("17"), QStringLiteral("18"), QStringLiteral("19"),
        QStringLiteral("22") },
} };

inline const QString StartWithSession = QStringLiteral("23"); // "Démarrage" or "Rien"

// The notice options, each "Oui" or "Non", written after the values above; a settings file of
// before them has neither, and both are off then.
inline const QString NewMailOnly = QStringLiteral("NouveauxSeulement");
inline const QString CountOnIcon = QStringLiteral("NombreSurIcone");

// How each account signs in, written after the values above once an account signed in another
// way than by password: "motdepasse" (also when missing), "commande", "bureau", "microsoft" or
// "google"; the command that prints its access token (a command prints a secret but holds
// none); the desktop's online account; what the provider's sign-in gave (the renewal token,
// protected as the passwords are, and the address signed in as).
struct SignIn
{
    QString signIn;
    QString tokenCommand;
    QString desktopAccount;
    QString refreshToken;
    QString signedInAs;
};

inline const std::array<SignIn, 3> SignIns { {
    { QStringLiteral("Connexion1"), QStringLiteral("CommandeJeton1"),
        QStringLiteral("CompteBureau1"), QStringLiteral("JetonRenouvellement1"),
        QStringLiteral("ConnecteEnTantQue1") },
    { QStringLiteral("Connexion2"), QStringLiteral("CommandeJeton2"),
        QStringLiteral("CompteBureau2"), QStringLiteral("JetonRenouvellement2"),
        QStringLiteral("ConnecteEnTantQue2") },
    { QStringLiteral("Connexion3"), QStringLiteral("CommandeJeton3"),
        QStringLiteral("CompteBureau3"), QStringLiteral("JetonRenouvellement3"),
        QStringLiteral("ConnecteEnTantQue3") },
} };

} // namespace SettingsKeys
