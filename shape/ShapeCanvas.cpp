#include "shape/ShapeCanvas.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace {

// The rectangle whose drawn border runs along columns Left and Right - 1, rows Top and Bottom - 1.
QRect borderRect(const TRect &rect)
{
    return QRect(rect.Left, rect.Top, rect.width() - 1, rect.height() - 1);
}

QImage patternCell(QRgb color, const ScreenPattern &pattern)
{
    QImage cell(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        const auto bits = pattern[static_cast<std::size_t>(2 * y)];
        for (int x = 0; x < 8; ++x)
            cell.setPixel(x, y, (bits >> (7 - x) & 1) != 0 ? color : 0xFFFFFFFF);
    }
    return cell;
}

} // namespace

ShapeCanvas::ShapeCanvas(QPainter &painter, QPoint surfaceOffset)
    : m_painter(painter)
    , m_offset(surfaceOffset)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    // Hatches and screens line up across the whole surface, not per control.
    m_painter.setBrushOrigin(-surfaceOffset);
}

void ShapeCanvas::setPen(QRgb color, int width, Qt::PenStyle style)
{
    QPen pen(QColor::fromRgb(color), std::max(width, 1), style, Qt::SquareCap, Qt::MiterJoin);
    m_painter.setPen(pen);
}

void ShapeCanvas::setBrush(QRgb color, Qt::BrushStyle style)
{
    m_brushColor = color;
    setBrushStyle(style);
}

void ShapeCanvas::setBrushStyle(Qt::BrushStyle style)
{
    m_brushStyle = style;
    applyBrush();
}

// A solid brush also paints the gaps of a dashed pen in its colour; any other brush leaves
// them, and the gaps of a hatch, unpainted.
void ShapeCanvas::applyBrush()
{
    m_painter.setBrush(QBrush(QColor::fromRgb(m_brushColor), m_brushStyle));
    const bool solid = m_brushStyle == Qt::SolidPattern;
    m_painter.setBackground(QColor::fromRgb(m_brushColor));
    m_painter.setBackgroundMode(solid ? Qt::OpaqueMode : Qt::TransparentMode);
}

void ShapeCanvas::setTransparentBackground()
{
    m_painter.setBackgroundMode(Qt::TransparentMode);
}

void ShapeCanvas::Rectangle(const TRect &rect)
{
    m_painter.drawRect(borderRect(rect));
}

void ShapeCanvas::RoundRect(const TRect &rect, int corner)
{
    const qreal radius = std::abs(corner) / 2.0;
    m_painter.drawRoundedRect(borderRect(rect), radius, radius, Qt::AbsoluteSize);
}

void ShapeCanvas::Ellipse(const TRect &rect)
{
    m_painter.drawEllipse(borderRect(rect));
}

void ShapeCanvas::Polygon(const QPoint *points, int count)
{
    m_painter.drawPolygon(points, count, Qt::OddEvenFill);
}

void ShapeCanvas::FillRect(const TRect &rect, QRgb color)
{
    if (rect.width() > 0 && rect.height() > 0)
        m_painter.fillRect(
            QRect(rect.Left, rect.Top, rect.width(), rect.height()), QColor::fromRgb(color));
}

void ShapeCanvas::CopyImage(QPoint topLeft, const QImage &image)
{
    m_painter.drawImage(topLeft, image);
}

void ShapeCanvas::SelectClip(const QRegion &surfaceRegion)
{
    m_painter.setClipRegion(surfaceRegion.translated(-m_offset));
}

// NoClip rather than setClipping(false): after the latter, Qt 6.4 ignores the next clip region.
void ShapeCanvas::RemoveClip()
{
    m_painter.setClipRegion(QRegion(), Qt::NoClip);
}

void ShapeCanvas::PatternAnd(const TRect &rect, QRgb color, const ScreenPattern &pattern)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The painter's opaque background mode would turn the screen into a solid fill.
    m_painter.save();
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    m_painter.fillRect(QRect(rect.Left, rect.Top, rect.width(), rect.height()),
        QBrush(patternCell(color | 0xFF000000u, pattern)));
    m_painter.restore();
}
