/*
 * Computes the control's integer geometry as free functions with no shared state. CalcRects
 * derives the shape and shadow rectangles from the size, pen width and shadow settings. CornerSize
 * and MulDiv supply the rounded integer arithmetic. StarPoints, DiamondPoints and TrianglePoints
 * build outlines in a fixed-size point buffer. The region functions turn rectangles and outlines
 * into QRegions that the painter uses as clips.
 */
#include "shape/ShapeGeometry.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The shape rectangle without a shadow: room for half the pen on every side.
TRect outlineBox(const RectInputs &in)
{
    // Example: 100 by 60 with outlineWidth 3 gives b = 1 and (1, 1, 98, 58); outlineWidth 1 gives
    // b = 0 and (0, 0, 100, 60), the whole control.
    const int b = in.outlineWidth / 2;
    return { b, b, in.width - in.outlineWidth + 1, in.height - in.outlineWidth + 1 };
}

ShapeRects diamondRects(const TRect &box, const RectInputs &in)
{
    // Both rectangles keep the box's Top and Bottom and differ only by d sideways. For box (0, 0,
    // 100, 60) and d 5: nearLeft is (0, 0, 95, 60) and farRight is (5, 0, 100, 60).
    const int d = in.shadowDepth;
    const TRect nearLeft { box.Left, box.Top, box.Right - d, box.Bottom };
    const TRect farRight { box.Left + d, box.Top, box.Right, box.Bottom };
    // A shadow on either right side puts the shape at the left; the two left sides swap the pair.
    if (in.shadow == ShadowSide::LowerRight || in.shadow == ShadowSide::UpperRight)
        return { nearLeft, farRight };
    return { farRight, nearLeft };
}

// Rounds half to even, the floating-point unit's default mode.
int roundHalfEven(long double value)
{
    // Example: 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

ShapeRects CalcRects(const RectInputs &in)
{
    const TRect box = outlineBox(in);
    if (in.shadow == ShadowSide::None)
        return { box, {} };
    if (in.diamond)
        return diamondRects(box, in);
    const int d = in.shadowDepth;
    // outlineBox gives Left and Top the same value, so b serves as both.
    const int b = box.Left;
    const int c = box.Right;
    const int h = box.Bottom;
    switch (in.shadow) {
    case ShadowSide::LowerRight:
        // Each shadowed rectangle loses d in both directions, and the pair sit at opposite corners
        // of the box. For box (0, 0, 100, 60) and d 5: shape (0, 0, 95, 55), shadow (5, 5, 100,
        // 60).
        return { { b, b, c - d, h - d }, { b + d, b + d, c, h } };
    case ShadowSide::UpperRight:
        return { { b, b + d, c - d, h }, { b + d, b, c, h - d } };
    case ShadowSide::UpperLeft:
        return { { b + d, b + d, c, h }, { b, b, c - d, h - d } };
    case ShadowSide::LowerLeft:
        return { { b + d, b, c, h - d }, { b, b + d, c - d, h } };
    case ShadowSide::None:
        break;
    }
    // Reached only for a ShadowSide value outside the listed cases: the plain box and an empty
    // shadow.
    return { box, {} };
}

int CornerSize(int width, int height, int roundPerc)
{
    // Example: 200 by 100 at 25 % is 200 * 0.25 = 50. A negative percentage gives a negative size,
    // because the cast truncates towards zero.
    const long double fraction = static_cast<long double>(roundPerc) / 100.0L;
    const long double corner = static_cast<long double>(std::max(width, height)) * fraction;
    return static_cast<int>(corner); // truncation towards zero
}

int MulDiv(int a, int b, int c)
{
    // A zero divisor returns -1 instead of dividing.
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    // Adding half the divisor before the integer division of the magnitudes, then restoring the
    // sign, rounds halves away from zero. MulDiv(3, 1, 2) gives (3 + 1) / 2 = 2, and MulDiv(-3, 1,
    // 2) gives -2.
    const long long magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((product < 0) != (c < 0) ? -magnitude : magnitude);
}

void StarPoints(StarPointBuffer &points, const StarProportions &star, int L, int T, int W, int H,
    int DX, int DY)
{
    const int hw = W / 2;
    const int hh = H / 2;
    // The outer radius is half the smaller side less 4. W 100 and H 60 give hw 50, hh 30 and outer
    // 26.
    const int outer = hw < hh ? hw - 4 : hh - 4;
    // At inVectorPercent 50, f is 0.5 and the inner corners sit at radius 13.
    const double f = (100.0 - star.inVectorPercent) / 100.0;
    const long double pi = 3.14159265358979323846264338327950288L;
    // Clamping keeps the loop within the 101 slots. Index vectors is computed too, at an angle of
    // 360 less the start.
    const int last = std::min(star.vectors, StarPointCapacity - 1);
    for (int i = 0; i <= last; ++i) {
        // The angle is built step by step in extended precision, then kept as a double.
        long double angle = 360.0L / star.vectors;
        angle *= i;
        angle -= star.startingAngle;
        angle *= pi;
        angle /= 180.0L;
        const long double a = static_cast<double>(angle);
        const long double r
            = i % 2 == 0 ? static_cast<long double>(outer) : outer * static_cast<long double>(f);
        // With 10 vectors and startingAngle 90, point 0 has angle -90 degrees: cos 0 and sin -1
        // place it outer pixels above the centre, at the top, since y grows downwards.
        points[static_cast<std::size_t>(i)] = QPoint(roundHalfEven(std::cos(a) * r) + L + hw + DX,
            roundHalfEven(std::sin(a) * r) + T + hh + DY);
    }
}

PolygonPoints DiamondPoints(const TRect &rect, int w, int h)
{
    const int L = rect.Left;
    const int T = rect.Top;
    // These are the midpoints of the four edges; L + w - 1 and T + h - 1 are the last covered
    // pixels. Rect (0, 0, 100, 60) gives (50, 0), (99, 30), (50, 59), (0, 30).
    return { { QPoint(L + w / 2, T), QPoint(L + w - 1, T + h / 2), QPoint(L + w / 2, T + h - 1),
                 QPoint(L, T + h / 2) },
        4 };
}

PolygonPoints TrianglePoints(TriangleTip tip, const TRect &rect, int w, int h)
{
    const int L = rect.Left;
    const int T = rect.Top;
    // These are inclusive: the last column and row inside the exclusive rectangle.
    const int right = L + w - 1;
    const int bottom = T + h - 1;
    switch (tip) {
    case TriangleTip::Left:
        return { { QPoint(right, T), QPoint(right, bottom), QPoint(L, T + h / 2) }, 3 };
    case TriangleTip::Right:
        return { { QPoint(L, T), QPoint(right, T + h / 2), QPoint(L, bottom) }, 3 };
    case TriangleTip::Up:
        return { { QPoint(L + w / 2, T), QPoint(L, bottom), QPoint(right, bottom) }, 3 };
    case TriangleTip::Down:
        return { { QPoint(L, T), QPoint(L + w / 2, bottom), QPoint(right, T) }, 3 };
    }
    // A tip outside the four cases yields an empty outline with count 0.
    return {};
}

QRegion RectRegion(const TRect &rect)
{
    // normalized() flips a negative width or height, so an inverted rectangle still yields a
    // region.
    return QRegion(QRect(rect.Left, rect.Top, rect.width(), rect.height()).normalized());
}

QRegion EllipticRegion(const TRect &rect)
{
    return QRegion(
        QRect(rect.Left, rect.Top, rect.width(), rect.height()).normalized(), QRegion::Ellipse);
}

QRegion RoundRectRegion(const TRect &rect, int corner)
{
    const QRect box = QRect(rect.Left, rect.Top, rect.width(), rect.height()).normalized();
    // The corner is clamped to the box's sides; under 2 pixels the plain rectangle is returned.
    const int cw = std::min(std::abs(corner), box.width());
    const int ch = std::min(std::abs(corner), box.height());
    if (cw < 2 || ch < 2 || box.isEmpty())
        return QRegion(box);
    // One span per row of the corner arcs, one block for the straight middle part.
    const double rx = cw / 2.0;
    const double ry = ch / 2.0;
    const int arcRows = (ch + 1) / 2;
    std::vector<QRect> spans;
    spans.reserve(static_cast<std::size_t>(2 * arcRows + 1));
    for (int y = 0; y < arcRows; ++y) {
        const double dy = (ry - (y + 0.5)) / ry;
        // The inset is how far the ellipse with radii rx and ry lies in from the side at this
        // row's centre. For corner 10, rx = ry = 5 and arcRows is 5. Row 0 has dy 0.9, giving 5 -
        // 5 * 0.436 = 2.82, so inset 3. Row 4 has dy 0.1, giving inset 0.
        const int inset
            = static_cast<int>(std::lround(rx - rx * std::sqrt(std::max(0.0, 1 - dy * dy))));
        const int spanWidth = box.width() - 2 * inset;
        spans.emplace_back(box.left() + inset, box.top() + y, spanWidth, 1);
        // Each top row is mirrored by the bottom row at the same distance from the edge.
        spans.emplace_back(box.left() + inset, box.bottom() - y, spanWidth, 1);
    }
    // In a box no taller than both arcs there is no middle block; overlapping top and bottom spans
    // merge in the union.
    if (box.height() > 2 * arcRows)
        spans.emplace_back(
            box.left(), box.top() + arcRows, box.width(), box.height() - 2 * arcRows);
    QRegion region;
    for (const QRect &span : spans)
        region += span;
    return region;
}

QRegion PolygonRegion(const QPoint *points, int count)
{
    // Under WindingFill every area with a nonzero winding number is inside.
    return QRegion(QPolygon(QList<QPoint>(points, points + count)), Qt::WindingFill);
}

TRect Shifted(const TRect &rect, QPoint offset)
{
    // The size is kept; only the position moves.
    return { rect.Left + offset.x(), rect.Top + offset.y(), rect.Right + offset.x(),
        rect.Bottom + offset.y() };
}
