#include "platform/tray/StatusNotifierItem.h"

#include "platform/TextBreaks.h"

#include <QTimer>

StatusNotifierItem::StatusNotifierItem(QObject *parent)
    : QObject(parent)
{
    registerTrayDBusTypes();
}

void StatusNotifierItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    m_pixmaps.reset();
    Q_EMIT NewIcon();
}

// Drawn when a tray first reads them: an X notification area never does.
IconPixmapList StatusNotifierItem::iconPixmap() const
{
    if (!m_pixmaps)
        m_pixmaps = iconPixmaps(m_icon);
    return *m_pixmaps;
}

void StatusNotifierItem::setToolTip(const QString &tip)
{
    m_tip = displayLines(tip);
    Q_EMIT NewToolTip();
}

// Trays show the description under the title and may read it as markup. The tip names no
// picture of its own: trays show the item's, and every reading of the tip stays small.
TrayToolTip StatusNotifierItem::toolTip() const
{
    const qsizetype lineEnd = m_tip.indexOf(u'\n');
    const QString heading = lineEnd < 0 ? m_tip : m_tip.left(lineEnd);
    const QString rest = lineEnd < 0 ? QString() : m_tip.mid(lineEnd + 1);
    return { QString(), {}, heading, plainTextAsMarkup(rest) };
}

void StatusNotifierItem::Activate(int, int)
{
    QTimer::singleShot(0, this, &StatusNotifierItem::activated);
}

void StatusNotifierItem::SecondaryActivate(int, int)
{
    QTimer::singleShot(0, this, &StatusNotifierItem::secondaryActivated);
}

void StatusNotifierItem::ContextMenu(int x, int y)
{
    QTimer::singleShot(
        0, this, [this, where = QPoint(x, y)] { Q_EMIT contextMenuRequested(where); });
}

void StatusNotifierItem::Scroll(int, const QString &) { }
