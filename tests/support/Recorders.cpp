/*
 * Implements the recorders and fakes: each override first appends what it was asked to a public
 * list, then answers from fields or queues the test filled beforehand. Queues are consumed front
 * first, and a fixed default answer takes over once one runs dry. The asynchronous fakes fix their
 * answer when called but deliver it through a zero-delay timer on the caller's context, so
 * callbacks run only on a later event-loop turn, and not at all if that context is destroyed
 * first.
 */
#include "support/Recorders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

bool PromptRecorder::show(Kind kind, const QString &text)
{
    shown.append({ kind, text });
    // Each box consumes one queued answer; with the queue empty every box is accepted (true).
    return answers.isEmpty() ? true : answers.takeFirst();
}

QStringList PromptRecorder::texts(Kind kind) const
{
    QStringList result;
    // Keeps the order in which the boxes were shown.
    for (const Shown &box : shown) {
        if (box.kind == kind)
            result << box.text;
    }
    return result;
}

SettingsFileRecorder::SettingsFileRecorder(const QString &path)
    : m_file(path)
{ }

bool SettingsFileRecorder::write(const QString &name, const QString &text)
{
    // Recorded before writing, so a write the real file refuses still appears in `writes`.
    writes.append({ name, text });
    return m_file.write(name, text);
}

QStringList SettingsFileRecorder::writtenNames() const
{
    QStringList names;
    for (const auto &write : writes)
        names << write.first;
    return names;
}

bool AutostartRecorder::write(const QString &programPath)
{
    // The call is recorded before the failure check, so refused writes show in `calls` while
    // `present` and `program` keep their previous values.
    calls << QStringLiteral("write ") + programPath;
    if (failWrite)
        return false;
    present = true;
    program = programPath;
    return true;
}

bool AutostartRecorder::remove()
{
    calls << QStringLiteral("remove");
    if (failRemove)
        return false;
    present = false;
    program.clear();
    return true;
}

bool ShellRecorder::openDocument(const QString &path)
{
    opened << path;
    return openResult;
}

bool ShellRecorder::openUrl(const QUrl &url)
{
    openedUrls << url;
    if (browser)
        browser(url);
    return openResult;
}

bool ShellRecorder::startProgram(const QString &program)
{
    started << program;
    return startResult;
}

bool ShellRecorder::startApplication(const QString &desktopEntry)
{
    applicationsTried << desktopEntry;
    // Every attempt is recorded, but only entries listed in `installedApplications` succeed.
    return installedApplications.contains(desktopEntry);
}

bool TrayRecorder::add(const QIcon &icon, const QString &tip)
{
    // With no tray, nothing is recorded and `shown` keeps its value.
    if (!trayAvailable)
        return false;
    shown = true;
    updates.append({ icon, tip });
    return true;
}

bool TrayRecorder::modify(const QIcon &icon, const QString &tip)
{
    // Before an add, or after a remove, a modify fails and records nothing.
    if (!shown)
        return false;
    updates.append({ icon, tip });
    return true;
}

bool TrayRecorder::remove()
{
    // Every call counts, but only the first remove after a successful add returns true.
    ++removals;
    const bool wasShown = shown;
    shown = false;
    return wasShown;
}

void TrayRecorder::showBalloon(const QString &title, const QString &text, bool warning)
{
    balloonsShown.append({ title, text, warning });
}

std::optional<ProgramPictures> ProgramIconsRecorder::picturesOf(const QString &programPath)
{
    asked << programPath;
    const auto found = pictures.constFind(programPath);
    if (found == pictures.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> FileChooserRecorder::chooseFile(
    QWidget *, const QString &title, const QString &filter, const QString &folder)
{
    requests.append({ title, filter, folder });
    // A queued nullopt also stands for a cancel, just as an empty queue does.
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
}

// Both paths are built from `folder`, which is usable here only because it is declared before
// these members in FakeDesktop.
FakeDesktop::FakeDesktop()
    : settingsFile(folder.filePath(QStringLiteral("config/Molvane/Tarvemo.conf")))
    , vault(folder.filePath(QStringLiteral("data/Molvane/Tarvemo/password.key")))
{
    // Created empty, so the settings file exists from the start.
    makeFile(QStringLiteral("config/Molvane/Tarvemo.conf"), QByteArray());
}

QString FakeDesktop::makeFile(const QString &relative, const QByteArray &content) const
{
    const QString full = path(relative);
    // Missing parent folders are created; if the file cannot be opened, the path is still returned
    // with no file behind it.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return full;
}

void FakeDesktop::removeSettingsFile() const
{
    QFile::remove(settingsFile.path());
}

QPixmap colourPicture(const QColor &colour, int size)
{
    QPixmap picture(size, size);
    picture.fill(colour);
    return picture;
}

bool samePicture(const QPixmap &a, const QPixmap &b)
{
    // Two null pictures count as equal, and a null one never equals a non-null one.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Converting both to one format lets equal pixels stored differently compare equal; image
    // equality also requires equal sizes.
    return a.toImage().convertToFormat(QImage::Format_ARGB32)
        == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

namespace {

// Result must be default-constructible and have a `failure` string, which marks the unscripted
// answer as failed.
template <class Result> Result nextScripted(QList<Result> &scripted)
{
    if (!scripted.isEmpty())
        return scripted.takeFirst();
    Result unscripted;
    unscripted.failure = QStringLiteral("aucune réponse prévue par le test");
    return unscripted;
}

} // namespace

void ProviderSignInRecorder::signIn(Provider provider, QObject *context, SignInDone done)
{
    signInsAsked << provider;
    // With a real sign-in set, the request is still recorded but the scripted queue is left
    // untouched.
    if (through)
        return through->signIn(provider, context, std::move(done));
    // The result is taken now, so a result queued after this call is kept for the next one.
    QTimer::singleShot(
        0, context, [result = nextScripted(signIns), done = std::move(done)] { done(result); });
}

void ProviderSignInRecorder::renew(
    Provider provider, const QString &refreshToken, QObject *context, RenewDone done)
{
    renewalsAsked.append({ provider, refreshToken });
    if (through)
        return through->renew(provider, refreshToken, context, std::move(done));
    QTimer::singleShot(
        0, context, [result = nextScripted(renewals), done = std::move(done)] { done(result); });
}

void FakeOnlineAccounts::listMailAccounts(QObject *context, Listed listed)
{
    ++listings;
    // The accounts and the failure are copied at call time; a non-empty failure yields an empty
    // list.
    QTimer::singleShot(0, context, [accounts = accounts, failure = listFailure, listed] {
        listed(failure.isEmpty() ? accounts : QList<MailAccount> {}, failure);
    });
}

void FakeOnlineAccounts::secret(const QString &id, QObject *context, SecretReady ready)
{
    secretsAsked.append(id);
    // A list failure overrides any per-account failure, and any failure empties the secret: with
    // no list failure and secretFailures["a"] = "x", asking for "a" gives failure "x" and an empty
    // secret.
    const QString failure = listFailure.isEmpty() ? secretFailures.value(id) : listFailure;
    const QString secret = failure.isEmpty() ? secrets.value(id) : QString();
    QTimer::singleShot(0, context, [secret, failure, ready] { ready(secret, failure); });
}
