#pragma once

#include <QObject>

class QSocketNotifier;

// Tells the program that the session is ending (SIGTERM, SIGHUP, SIGINT), or that the session
// manager asks whether it may end (a logout that may still be cancelled).
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void endRequested();
    void ending();
};

class DesktopSessionEnd final : public SessionEnd
{
    Q_OBJECT
public:
    explicit DesktopSessionEnd(QObject *parent = nullptr);
    ~DesktopSessionEnd() override;

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
