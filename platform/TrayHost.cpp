#include "platform/TrayHost.h"

#include "platform/TextBreaks.h"

#include <QSystemTrayIcon>

SystemTrayHost::SystemTrayHost(QObject *parent)
    : TrayHost(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::DoubleClick)
            Q_EMIT doubleClicked();
    });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayHost::balloonClicked);
}

bool SystemTrayHost::add(const QIcon &icon, const QString &tip)
{
    m_icon->setIcon(icon);
    m_icon->setToolTip(displayLines(tip));
    m_icon->show();
    return available();
}

bool SystemTrayHost::modify(const QIcon &icon, const QString &tip)
{
    m_icon->setIcon(icon);
    m_icon->setToolTip(displayLines(tip));
    return m_icon->isVisible();
}

bool SystemTrayHost::remove()
{
    m_icon->hide();
    return true;
}

bool SystemTrayHost::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Qt reports message support even with no notification area at all, and then shows nothing.
bool SystemTrayHost::balloonsAvailable() const
{
    return available() && QSystemTrayIcon::supportsMessages();
}

void SystemTrayHost::showBalloon(const QString &title, const QString &text, bool warning)
{
    m_icon->showMessage(displayLines(title), displayLines(text),
                        warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 10000);
}

QRect SystemTrayHost::geometry() const
{
    return m_icon->geometry();
}

void SystemTrayHost::setMenu(QMenu *menu)
{
    m_icon->setContextMenu(menu);
}
