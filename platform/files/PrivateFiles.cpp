/*
 * Keeps the program's private files: folders are made 0700, files are written whole through a
 * temporary file and a rename, and files are read only after fstat shows they belong to this user
 * and no one else may change them. systemReason turns errno into French words, and the read
 * warnings name the file and, where one mends it, a chmod command. PrivateFileWriter is used as
 * open, then write any number of times, then commit; a failure at any step removes the temporary
 * file and keeps the reason for errorString.
 */
#include "platform/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0700: only the owner may list, enter or change the folder.
constexpr mode_t ownerOnlyFolder = S_IRWXU;
// 0600: only the owner may read or write the file.
constexpr mode_t ownerOnlyFile = S_IRUSR | S_IWUSR;

} // namespace

// The system's own words follow the user's locale, which may not be French; the window's words
// always are.
QString systemReason(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("plus de place sur le disque");
    case EDQUOT:
        return QStringLiteral("quota de disque dépassé");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission refusée");
    case EROFS:
        return QStringLiteral("disque en lecture seule");
    case ENOENT:
        return QStringLiteral("fichier ou dossier introuvable");
    case ENOTDIR:
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    case EEXIST:
        return QStringLiteral("le fichier existe déjà");
    case ELOOP:
        return QStringLiteral("trop de liens symboliques");
    case ENAMETOOLONG:
        return QStringLiteral("nom trop long");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers ouverts");
    default:
        // Any other errno is shown by its number.
        return QStringLiteral("erreur système n° %1").arg(error);
    }
}

namespace {

QString mendCommand(const QString &path)
{
    // The path is single-quoted for the shell, each quote inside becoming '\'' so that a path it's
    // is printed as 'it'\''s'.
    return QStringLiteral("chmod 600 '%1'")
        .arg(QString(path).replace(u'\'', QStringLiteral("'\\''")));
}

bool makeOwnerOnlyFolder(const QString &folder)
{
    // mkpath also succeeds on an existing folder, and chmod then narrows that folder to 0700 as
    // well.
    return QDir().mkpath(folder)
        && ::chmod(QFile::encodeName(folder).constData(), ownerOnlyFolder) == 0;
}

// Told to the user: each names the file and, where a command mends it, that command.
QString refusal(const QString &path, const struct stat &status)
{
    // Checked in order, owner, then file type, then write bits; the first problem found is the one
    // reported.
    if (status.st_uid != geteuid())
        return QStringLiteral("Le fichier %1 appartient à un autre utilisateur (uid %2) : il est "
                              "ignoré. Supprimez-le ou faites-en le vôtre, puis : %3")
            .arg(path)
            .arg(status.st_uid)
            .arg(mendCommand(path));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 n'est pas un fichier ordinaire : il est ignoré.").arg(path);
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("D'autres utilisateurs peuvent modifier le fichier %1 (mode %2) : il "
                              "est ignoré. Pour le corriger : %3")
            .arg(path)
            .arg(status.st_mode & 0777, 4, 8, QChar(u'0'))
            .arg(mendCommand(path));
    return {};
}

QString unreadable(const QString &path)
{
    // Reads errno when called, so it must come straight after the failing call.
    return QStringLiteral("Impossible de lire le fichier %1 : %2").arg(path, systemReason(errno));
}

void readWhole(int descriptor, qint64 size, QByteArray &content)
{
    // The buffer takes the size fstat gave; the loop retries on EINTR, stops at end of file or on
    // error, and the content is cut to what was read.
    content.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, content.data() + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    content.truncate(done);
}

} // namespace

QString privateDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Molvane/Tarvemo");
}

bool isUserOwnedFolder(const QString &folder)
{
    struct stat status
    {
    };
    // lstat, not stat, so a symlink is refused even when it points to a suitable folder.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid()
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString userRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable is empty and not absolute, so it falls through to the cache folder.
    if (QDir::isAbsolutePath(runtime) && isUserOwnedFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tarvemo");
    // Checked again after making it, since mkpath accepts a folder that already existed.
    if (!makeOwnerOnlyFolder(cache) || !isUserOwnedFolder(cache))
        return {};
    return cache;
}

PrivateFileWriter::PrivateFileWriter(QString path)
    : m_path(std::move(path))
{ }

PrivateFileWriter::~PrivateFileWriter()
{
    // A writer destroyed without commit leaves no temporary file and the target as it was.
    discard();
}

bool PrivateFileWriter::fail(const QString &step)
{
    // Must run while errno still holds the failing call's error, before discard's close and unlink
    // can change it.
    m_error = QStringLiteral("%1 %2 : %3").arg(step, m_path, systemReason(errno));
    discard();
    return false;
}

void PrivateFileWriter::discard()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    // Commit clears the name after the rename, so discard never unlinks the file now in place.
    if (!m_temporaryName.isEmpty())
        ::unlink(m_temporaryName.constData());
    m_temporaryName.clear();
}

bool PrivateFileWriter::open()
{
    // Calling open again drops any earlier temporary file.
    discard();
    m_error.clear();
    // mkostemp rewrites the six X in place, so the buffer then holds the real name; being beside
    // the target keeps the rename within one filesystem.
    m_temporaryName = QFile::encodeName(m_path) + ".XXXXXX";
    // mkstemp makes the file 0600 and never follows a symlink left in its place.
    m_descriptor = ::mkostemp(m_temporaryName.data(), O_CLOEXEC);
    if (m_descriptor < 0) {
        // Cleared so that discard does not unlink a file named by the template.
        m_temporaryName.clear();
        return fail(QStringLiteral("impossible de créer un fichier à côté de"));
    }
    return true;
}

bool PrivateFileWriter::write(const QByteArray &content)
{
    if (m_descriptor < 0)
        return false;
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t written
            = ::write(m_descriptor, content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes for a nonempty request is reported as a full disk, so the
            // message still gives a reason.
            if (written == 0)
                errno = ENOSPC;
            return fail(QStringLiteral("impossible d'écrire"));
        }
        done += written;
    }
    return true;
}

bool PrivateFileWriter::commit()
{
    if (m_descriptor < 0)
        return false;
    // The content reaches the disk before the rename lets the name point to it.
    if (::fsync(m_descriptor) != 0)
        return fail(QStringLiteral("impossible d'écrire"));
    // Taken out before close, so a failed close is not closed a second time by discard.
    const int descriptor = std::exchange(m_descriptor, -1);
    if (::close(descriptor) != 0)
        return fail(QStringLiteral("impossible d'écrire"));
    // rename replaces the target in one step; on failure, fail unlinks the temporary file and the
    // old file stays.
    if (::rename(m_temporaryName.constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(QStringLiteral("impossible de remplacer"));
    m_temporaryName.clear();
    return true;
}

PrivateWrite writePrivateFile(const QString &path, const QByteArray &content)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeOwnerOnlyFolder(folder))
        return { false,
            QStringLiteral("impossible de créer le dossier %1 : %2")
                .arg(folder, systemReason(errno)) };
    PrivateFileWriter file(path);
    // Stops at the first step that fails, whose message errorString then holds.
    if (file.open() && file.write(content) && file.commit())
        return { true, {} };
    return { false, file.errorString() };
}

PrivateRead readPrivateFile(const QString &path, qint64 maxSize, Secrecy secrecy)
{
    PrivateRead result;
    // With O_NOFOLLOW a symlink at the path fails to open and is refused instead of followed.
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        // A missing file is not a problem: status stays Missing and no warning is set.
        if (errno != ENOENT) {
            result.status = PrivateRead::Status::Refused;
            result.warning = unreadable(path);
        }
        return result;
    }
    const auto closeFile = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status
    {
    };
    // From here each early return is a refusal.
    result.status = PrivateRead::Status::Refused;
    // fstat on the open descriptor checks the very file that is then read, whatever the path may
    // point to later.
    if (::fstat(descriptor, &status) != 0) {
        result.warning = unreadable(path);
        return result;
    }
    result.warning = refusal(path, status);
    if (!result.warning.isEmpty())
        return result;
    // Example: a key file read with a limit of 32 bytes and holding 40 is refused unread.
    if (status.st_size > maxSize) {
        result.warning = QStringLiteral("Le fichier %1 dépasse %2 octets : il est ignoré.")
                             .arg(path)
                             .arg(maxSize);
        return result;
    }
    // Only secret files are narrowed, and the file is still read: status Read comes with a warning
    // the caller may show.
    if (secrecy == Secrecy::Secret && (status.st_mode & (S_IRGRP | S_IROTH))) {
        result.warning = QStringLiteral("D'autres utilisateurs pouvaient lire le fichier %1 (mode "
                                        "%2) : il est remis en 0600.")
                             .arg(path)
                             .arg(status.st_mode & 0777, 4, 8, QChar(u'0'));
        ::fchmod(descriptor, ownerOnlyFile);
    }
    readWhole(descriptor, status.st_size, result.content);
    result.status = PrivateRead::Status::Read;
    return result;
}
