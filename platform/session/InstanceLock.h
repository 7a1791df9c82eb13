#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running instance per user session; held for the life of the process.
class InstanceLock
{
public:
    virtual ~InstanceLock() = default;
    virtual bool tryAcquire() = 0;
};

class LockFileInstanceLock final : public InstanceLock
{
public:
    explicit LockFileInstanceLock(QString path = defaultPath());

    static QString defaultPath();
    bool tryAcquire() override;

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
