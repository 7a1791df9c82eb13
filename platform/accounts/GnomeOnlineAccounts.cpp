/*
 * Reads GNOME's online accounts from their daemon over a D-Bus connection and hands out the IMAP
 * mail accounts and their secrets through callbacks. listMailAccounts asks the daemon's object
 * manager for all its objects, keeps those whose account and mail interfaces allow IMAP, and sorts
 * them by id. secret lists the accounts again and finds the id. It then asks for an access token
 * or the IMAP password, but only if the account needs no new sign-in. Every call goes through ask,
 * which turns D-Bus errors into French sentences and reports a missing bus on the next turn of the
 * event loop.
 */
#include "platform/accounts/GnomeOnlineAccounts.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace {

const QString service = QStringLiteral("org.gnome.OnlineAccounts");
const QString managerPath = QStringLiteral("/org/gnome/OnlineAccounts");
const QString accountsPath = QStringLiteral("/org/gnome/OnlineAccounts/Accounts/");
const QString accountInterface = QStringLiteral("org.gnome.OnlineAccounts.Account");
const QString mailInterface = QStringLiteral("org.gnome.OnlineAccounts.Mail");
const QString tokenInterface = QStringLiteral("org.gnome.OnlineAccounts.OAuth2Based");
const QString passwordInterface = QStringLiteral("org.gnome.OnlineAccounts.PasswordBased");
// The daemon's answer when the provider no longer accepts what it holds for the account.
const QString notAuthorized = QStringLiteral("org.gnome.OnlineAccounts.Error.NotAuthorized");

// The daemon flags such accounts without a word of its own.
const QString signInAgain
    = QStringLiteral("le compte en ligne du bureau demande une nouvelle connexion");

// Given both when the connection is not there at all and when D-Bus reports that it was
// disconnected.
const QString noBus
    = QStringLiteral("pas de bus de session pour joindre les comptes en ligne du bureau");

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// The first words of the daemon's own message, plain and short.
QString daemonWords(const QString &message)
{
    // At most 120 characters are kept, cut before whitespace is collapsed, and then non-printable
    // characters are dropped. A message of only whitespace gives an empty string, and so no suffix
    // at all.
    constexpr qsizetype longest = 120;
    QString words = message.left(longest).simplified();
    words.removeIf([](QChar c) { return !c.isPrint(); });
    // For example, the message "boom" gives " : « boom »", which is appended directly to the
    // failure sentence.
    return words.isEmpty() ? QString() : QStringLiteral(" : « %1 »").arg(words);
}

// Known transport errors get fixed sentences, and the daemon's NotAuthorized error gets the
// sign-in-again sentence. Anything else gets the generic sentence followed by the daemon's own
// words.
QString failureOf(const QDBusError &error, std::chrono::milliseconds limit)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("le service des comptes en ligne du bureau est absent");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        // The limit is shown in whole seconds, truncated: 10 000 ms shows as 10 and 30 000 ms as
        // 30.
        return QStringLiteral(
            "le service des comptes en ligne du bureau ne répond pas (délai de %1 s dépassé)")
            .arg(limit.count() / 1000);
    case QDBusError::Disconnected:
        return noBus;
    default:
        break;
    }
    // Reached only for error types that the switch lets fall through to its default.
    if (error.name() == notAuthorized)
        return signInAgain;
    return QStringLiteral("le service des comptes en ligne du bureau a échoué")
        + daemonWords(error.message());
}

QDBusMessage accountCall(const QString &id, const QString &interface, const QString &method)
{
    // The object path is the accounts path with the id appended: id "account_1" gives
    // .../Accounts/account_1.
    return QDBusMessage::createMethodCall(service, accountsPath + id, interface, method);
}

// An account that reads mail over IMAP, as the desktop describes it; none for the others.
std::optional<OnlineAccounts::MailAccount> mailAccountOf(const Interfaces &interfaces)
{
    // QMap::value gives an empty map for a missing interface, so an object that lacks either
    // interface is skipped.
    const QVariantMap account = interfaces.value(accountInterface);
    const QVariantMap mail = interfaces.value(mailInterface);
    if (account.isEmpty() || mail.isEmpty()
        || account.value(QStringLiteral("MailDisabled")).toBool()
        || !mail.value(QStringLiteral("ImapSupported"), true).toBool())
        return std::nullopt;
    OnlineAccounts::MailAccount found;
    found.id = account.value(QStringLiteral("Id")).toString();
    found.provider = account.value(QStringLiteral("ProviderName")).toString();
    found.address = mail.value(QStringLiteral("EmailAddress")).toString();
    found.imapHost = mail.value(QStringLiteral("ImapHost")).toString();
    found.imapUserName = mail.value(QStringLiteral("ImapUserName")).toString();
    found.useSsl = mail.value(QStringLiteral("ImapUseSsl")).toBool();
    found.useTls = mail.value(QStringLiteral("ImapUseTls")).toBool();
    // Token sign-in is decided by whether the object has the OAuth2Based interface, not by a
    // property, and askSecret picks its call from this.
    found.signsInWithToken = interfaces.contains(tokenInterface);
    // Stored as the failure sentence itself, so secret can hand it on as is without asking for any
    // secret.
    if (account.value(QStringLiteral("AttentionNeeded")).toBool())
        found.attentionNeeded = signInAgain;
    return found;
}

QList<OnlineAccounts::MailAccount> mailAccountsOf(const ManagedObjects &objects)
{
    QList<OnlineAccounts::MailAccount> accounts;
    for (const Interfaces &interfaces : objects) {
        if (const auto account = mailAccountOf(interfaces))
            accounts.append(*account);
    }
    // The list comes out in id order, whatever the order of the object paths that key the map.
    std::ranges::sort(accounts, {}, &OnlineAccounts::MailAccount::id);
    return accounts;
}

QString firstString(const QDBusMessage &reply)
{
    // Gives an empty string when the reply has no first argument. askSecret treats an empty string
    // as no secret.
    return reply.arguments().value(0).toString();
}

} // namespace

GnomeOnlineAccounts::GnomeOnlineAccounts(const QDBusConnection &bus)
    : m_bus(bus)
{ }

void GnomeOnlineAccounts::ask(
    const QDBusMessage &call, std::chrono::milliseconds limit, QObject *context, Answered answered)
{
    // Qt never answers a call on a connection that is not there.
    if (!m_bus.isConnected()) {
        // Posted to the event loop, so the caller gets the failure only after ask returns, and
        // never if context is destroyed first.
        QTimer::singleShot(0, context, [answered = std::move(answered)] { answered({}, noBus); });
        return;
    }
    // An answer that came already, a refused call included, still arrives from the event loop.
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call, static_cast<int>(limit.count())), context);
    // The watcher is a child of context and the slot is bound to context, so destroying context
    // drops both the watcher and the answer. The limit reaches asyncCall as int milliseconds.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [answered = std::move(answered), limit](QDBusPendingCallWatcher *done) {
            // deleteLater rather than delete, because the watcher is still emitting finished.
            done->deleteLater();
            const QDBusMessage reply = done->reply();
            // An error reply is still passed along, with the failure set, so callers must look at
            // failure first.
            if (reply.type() == QDBusMessage::ErrorMessage)
                return answered(reply, failureOf(QDBusError(reply), limit));
            answered(reply, {});
        });
}

void GnomeOnlineAccounts::listMailAccounts(QObject *context, Listed listed)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(service, managerPath,
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    ask(call, AnswerLimit, context,
        [listed = std::move(listed)](const QDBusMessage &reply, const QString &failure) {
            if (!failure.isEmpty())
                return listed({}, failure);
            // Only the exact ObjectManager shape is demarshalled: object path, then interface
            // name, then property map. Any other shape is reported as a bad answer.
            if (reply.signature() != QLatin1String("a{oa{sa{sv}}}"))
                return listed(
                    {}, QStringLiteral("le service des comptes en ligne du bureau répond mal"));
            ManagedObjects objects;
            // A matching signature ensures there is a first argument for constFirst.
            reply.arguments().constFirst().value<QDBusArgument>() >> objects;
            listed(mailAccountsOf(objects), {});
        });
}

// The account is looked up first: whether it signs in with a token or a password, and whether
// the desktop wants the user to sign in again, may have changed since it was listed.
void GnomeOnlineAccounts::secret(const QString &id, QObject *context, SecretReady ready)
{
    // A failed listing is passed on unchanged. An unknown id, or an account that needs attention,
    // ends without any secret call.
    listMailAccounts(context,
        [this, id, context, ready = std::move(ready)](
            const QList<MailAccount> &accounts, const QString &failure) {
            if (!failure.isEmpty())
                return ready({}, failure);
            const auto found = std::ranges::find(accounts, id, &MailAccount::id);
            if (found == accounts.end())
                return ready({}, QStringLiteral("compte en ligne du bureau introuvable"));
            if (!found->attentionNeeded.isEmpty())
                return ready({}, found->attentionNeeded);
            askSecret(*found, context, ready);
        });
}

void GnomeOnlineAccounts::askSecret(const MailAccount &account, QObject *context, SecretReady ready)
{
    const bool token = account.signsInWithToken;
    QDBusMessage call = token
        ? accountCall(account.id, tokenInterface, QStringLiteral("GetAccessToken"))
        : accountCall(account.id, passwordInterface, QStringLiteral("GetPassword"));
    // Only the password call takes an argument: which credential is wanted, here the IMAP
    // password.
    if (!token)
        call << QStringLiteral("imap-password");
    // A token call gets the longer limit, because the daemon may have to renew the token with the
    // provider first.
    ask(call, token ? TokenLimit : AnswerLimit, context,
        [token, ready = std::move(ready)](const QDBusMessage &reply, const QString &failure) {
            // An empty first string counts as a failure with its own sentence, so ready always
            // gets either a secret or a failure, never both empty.
            const QString secret = failure.isEmpty() ? firstString(reply) : QString();
            if (!failure.isEmpty() || !secret.isEmpty())
                return ready(secret, failure);
            ready({},
                token
                    ? QStringLiteral("le compte en ligne du bureau n'a donné aucun jeton d'accès")
                    : QStringLiteral("le compte en ligne du bureau n'a donné aucun mot de passe"));
        });
}
