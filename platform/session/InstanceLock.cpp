#include "platform/session/InstanceLock.h"

#include <QDir>

#include <unistd.h>

LockFileInstanceLock::LockFileInstanceLock(QString path)
    : m_path(std::move(path))
{ }

QString LockFileInstanceLock::defaultPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/TARVEMO.lock");
    return QDir::tempPath() + QStringLiteral("/TARVEMO-%1.lock").arg(getuid());
}

bool LockFileInstanceLock::tryAcquire()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only the lock of a process that no longer runs is taken over, whatever its age.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}
