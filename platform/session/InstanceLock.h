#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running instance per user session; held for the life of the process. A later start
// finds it held and, instead of starting a second program, asks the running one to open its
// settings window.
class InstanceLock : public QObject
{
    Q_OBJECT
public:
    virtual bool tryAcquire() = 0;
    // Once the lock is held and the event loop runs: later starts may ask for the settings.
    virtual void listenForLaterStarts() = 0;
    // From a start that found the lock held: false when no running instance took the request.
    virtual bool askRunningInstanceForSettings() = 0;

Q_SIGNALS:
    // A later start asked for the settings window.
    void settingsAsked();
};

class LockFileInstanceLock final : public InstanceLock
{
    Q_OBJECT
public:
    explicit LockFileInstanceLock(QString path = defaultPath());
    ~LockFileInstanceLock() override;

    static QString defaultPath();
    bool tryAcquire() override;
    void listenForLaterStarts() override;
    bool askRunningInstanceForSettings() override;

private:
    // The socket beside the lock, in the same private folder.
    QString socketPath() const;
    void takeRequest();

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
