#include "platform/TrayHost.h"

#include "platform/TextBreaks.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBalloon, "tarvemo.balloon", QtWarningMsg)

namespace {

// Markup reserves only these three characters in text; quotes matter inside attributes alone.
QString escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

SystemTrayHost::SystemTrayHost(QObject *parent)
    : TrayHost(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(
        m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::DoubleClick)
                Q_EMIT doubleClicked();
        });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayHost::balloonClicked);
    qApp->installEventFilter(this);
}

SystemTrayHost::~SystemTrayHost()
{
    qApp->removeEventFilter(this);
}

// Qt's X11 icon window takes any button pressed on it while Qt's balloon shows for a click on
// the balloon, as the Windows tray does with a click on the icon: a right click for the menu
// would open the mail program. Dismissing the balloon before the icon window sees the press
// leaves it nothing to report; the balloon itself reports its left clicks alone.
bool SystemTrayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->inherits("QSystemTrayIconSys")) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->inherits("QBalloonTip")) {
                qCDebug(lcBalloon) << "balloon dismissed by a press on the icon";
                delete window;
            }
        }
    }
    return TrayHost::eventFilter(watched, event);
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
// Its D-Bus balloons carry no action to click and a low urgency: notices meant for a
// notification server go to it directly, so only Qt's own balloon window counts here.
bool SystemTrayHost::balloonsAvailable() const
{
    return available() && QSystemTrayIcon::supportsMessages()
        && balloonDrawer() == BalloonDrawer::QtWindow;
}

// Qt docks its own icon window in an X11 notification area; where the session bus has a
// StatusNotifier watcher it uses D-Bus instead, and then no such window exists.
SystemTrayHost::BalloonDrawer SystemTrayHost::balloonDrawer() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool ownIconWindow = std::any_of(windows.cbegin(), windows.cend(),
        [](const QWidget *w) { return w->inherits("QSystemTrayIconSys"); });
    return ownIconWindow ? BalloonDrawer::QtWindow : BalloonDrawer::NotificationServer;
}

// A notification's summary is plain text for every server (servers escape it themselves).
QString SystemTrayHost::balloonTitle(const QString &title)
{
    return displayLines(title);
}

// Qt's balloon window sets its labels to plain text; a notification server that understands
// body markup reads "&", "<" and ">" as markup, so they go as entities.
QString SystemTrayHost::balloonBody(const QString &text, BalloonDrawer drawer)
{
    const QString lines = displayLines(text);
    return drawer == BalloonDrawer::QtWindow ? lines : escapeMarkup(lines);
}

void SystemTrayHost::showBalloon(const QString &title, const QString &text, bool warning)
{
    const BalloonDrawer drawer = balloonDrawer();
    qCDebug(lcBalloon).noquote() << "balloon shown:" << title
                                 << (warning ? "(warning)" : "(information)")
                                 << (drawer == BalloonDrawer::QtWindow ? "by Qt" : "by D-Bus");
    qCDebug(lcBalloon) << "balloon text:" << text;
    m_icon->showMessage(balloonTitle(title), balloonBody(text, drawer),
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
