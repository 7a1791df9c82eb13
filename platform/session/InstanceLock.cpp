#include "platform/session/InstanceLock.h"

#include "platform/files/PrivateFiles.h"

LockFileInstanceLock::LockFileInstanceLock(QString path)
    : m_path(std::move(path))
{ }

QString LockFileInstanceLock::defaultPath()
{
    // Never a shared folder such as /tmp, where another user could take the name first.
    const QString folder = userRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TARVEMO.lock");
}

bool LockFileInstanceLock::tryAcquire()
{
    // Better a second instance than none at all.
    if (m_path.isEmpty()) {
        qWarning("no private folder for the single-instance lock: running without it");
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // Only the lock of a process that no longer runs is taken over, whatever its age.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}
