#pragma once

#include "shape/ShapeGeometry.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

#include <array>
#include <cstdint>

// An 8 by 8 one-bit screen: row r is byte 2r (most significant bit = leftmost pixel), byte
// 2r + 1 pads the row to 16 bits.
using ScreenPattern = std::array<std::uint8_t, 16>;

// The shape control's drawing surface: GDI-style calls on the control's painter. Rectangles
// exclude their Right and Bottom, clip regions come in surface (parent) coordinates, and the
// background of dashes and hatches is opaque only under a solid brush.
class ShapeCanvas
{
public:
    ShapeCanvas(QPainter &painter, QPoint surfaceOffset);

    void setPen(QRgb color, int width, Qt::PenStyle style);
    void setBrush(QRgb color, Qt::BrushStyle style);
    void setBrushStyle(Qt::BrushStyle style);
    void setTransparentBackground();

    void Rectangle(const TRect &rect);
    void RoundRect(const TRect &rect, int corner);
    void Ellipse(const TRect &rect);
    void Polygon(const QPoint *points, int count);
    void FillRect(const TRect &rect, QRgb color);
    void CopyImage(QPoint topLeft, const QImage &image);

    void SelectClip(const QRegion &surfaceRegion);
    void RemoveClip();

    // Every pixel under a 1 bit becomes (its value AND color); pixels under 0 bits keep theirs.
    void PatternAnd(const TRect &rect, QRgb color, const ScreenPattern &pattern);

private:
    void applyBrush();

    QPainter &m_painter;
    QPoint m_offset;
    QRgb m_brushColor = 0xFFFFFFFF;
    Qt::BrushStyle m_brushStyle = Qt::SolidPattern;
};
