#pragma once

#include <QByteArray>
#include <QString>

// The program's own folder for per-user data ($XDG_DATA_HOME/Molvane/Tarvemo), where the
// password key and what the program learnt of servers are kept.
QString privateDataFolder();

// A folder of the user's own for files that must not be shared with other users (lock,
// converted sounds): $XDG_RUNTIME_DIR when it is a usable one, else $XDG_CACHE_HOME/tarvemo
// (~/.cache/tarvemo), made 0700. Empty when no such folder can be had.
QString userRuntimeFolder();

// Why a system call failed (its errno), in French whatever the locale.
QString systemReason(int error);

// True when the folder exists, is no symlink, belongs to this user and only this user may
// change what it holds.
bool isUserOwnedFolder(const QString &folder);

// A file that only its owner may read, written whole or not at all: the content goes to a
// temporary file in the same folder, which is flushed to disk and then renamed over the file.
// On any error the temporary file goes, the old file stays as it was, and the reason is kept.
class PrivateFileWriter
{
public:
    explicit PrivateFileWriter(QString path);
    ~PrivateFileWriter();
    PrivateFileWriter(const PrivateFileWriter &) = delete;
    PrivateFileWriter &operator=(const PrivateFileWriter &) = delete;

    bool open();
    // The temporary file's descriptor, for writers that take one; -1 until open.
    int handle() const { return m_descriptor; }
    bool write(const QByteArray &content);
    bool commit();
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &step);
    void discard();

    QString m_path;
    QByteArray m_temporaryName;
    int m_descriptor = -1;
    QString m_error;
};

struct PrivateWrite
{
    bool written = false;
    QString reason; // why it was not written, in the system's words
};

// Writes a private file in a folder that only its owner may enter (made when missing).
[[nodiscard]] PrivateWrite writePrivateFile(const QString &path, const QByteArray &content);

// What reading a private file found. A file is trusted only when it belongs to this user and
// neither group nor others may change it, as ssh does with its own files; a secret file that
// others may read is set back to 0600.
struct PrivateRead
{
    enum class Status { Missing, Read, Refused };
    Status status = Status::Missing;
    QByteArray content;
    // For the user: why the file was refused or changed, naming it and the command that mends it.
    QString warning;
};

enum class Secrecy { Plain, Secret };

PrivateRead readPrivateFile(const QString &path, qint64 maxSize, Secrecy secrecy);
