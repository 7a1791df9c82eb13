#include "notify/TrayBadges.h"

#include "platform/tray/TrayIconSizes.h"
#include "settings/AccountStatus.h"
#include "settings/Configuration.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

const QColor failureColour(200, 24, 24);
const QColor countColour(16, 72, 168);

// Counts above this show as "99+": a tray icon has room for three characters at most.
constexpr int LargestCount = 99;

QString countText(int waiting)
{
    return waiting > LargestCount ? QStringLiteral("99+") : QString::number(waiting);
}

// A red disc with a white "!" drawn as two bars, so that it reads the same at 16 px whatever
// the fonts; it takes the top-right half of the icon's width.
void drawFailureMark(QPainter &painter, int side)
{
    const qreal diameter = side * 0.56;
    const QRectF disc(side - diameter, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(failureColour);
    painter.drawEllipse(disc);
    const qreal bar = std::max<qreal>(1.5, diameter / 5);
    const qreal x = disc.center().x() - bar / 2;
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(x, disc.top() + diameter * 0.16, bar, diameter * 0.44));
    painter.drawRect(QRectF(x, disc.top() + diameter * 0.68, bar, bar));
}

// White digits, bold, on a dark blue plate in the bottom-right corner; at small sizes the
// digits are drawn without smoothing, so that each pixel of a 16 px icon is sharp.
void drawCount(QPainter &painter, int side, int waiting)
{
    const QString text = countText(waiting);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(8, side * 9 / 16));
    if (side < 32)
        font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text);
    const int height = std::min(side, metrics.capHeight() + std::max(2, side / 8) * 2);
    const int width = std::min(side, textWidth + std::max(2, side / 8) * 2);
    const QRect plate(side - width, side - height, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(countColour);
    painter.drawRect(plate);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, text);
}

} // namespace

TrayBadges TrayBadges::of(const AccountStatus &status, const Configuration &configuration)
{
    TrayBadges badges;
    int waiting = 0;
    for (int account = 1; account <= 3; ++account) {
        if (!configuration.isWatched(account))
            continue;
        const AccountStatus::LastCheck &last = status.lastCheck(account);
        if (status.failingForLong(account))
            badges.failures << configuration.account(account).title + QStringLiteral(" : ")
                    + last.reason;
        else if (last.done && !last.failed)
            waiting += last.count;
    }
    if (configuration.countOnIcon)
        badges.waiting = waiting;
    return badges;
}

QString TrayBadges::tip(const QString &tip, int limit) const
{
    QString lines = tip;
    for (const QString &failure : failures)
        lines += u'\r' + failure;
    return lines.left(limit);
}

QImage TrayBadges::drawn(const QImage &picture) const
{
    QImage canvas = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int side = std::min(canvas.width(), canvas.height());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, side >= 32);
    if (waiting > 0)
        drawCount(painter, side, waiting);
    if (!failures.isEmpty())
        drawFailureMark(painter, side);
    painter.end();
    return canvas;
}

QIcon TrayBadges::icon(const QIcon &icon) const
{
    if (failures.isEmpty() && waiting <= 0)
        return icon;
    // Each size the picture has, marked at that size: a mark scaled from another size would blur.
    QIcon marked;
    for (const int size : trayIconSizes) {
        const QSize square(size, size);
        const QPixmap picture = icon.pixmap(square, 1.0);
        if (picture.size() == square)
            marked.addPixmap(QPixmap::fromImage(drawn(picture.toImage())));
    }
    return marked;
}
