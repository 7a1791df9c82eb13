#pragma once

// Integer geometry of the shape control: the shape and shadow rectangles, the rounded corner,
// the polygon outlines and the clip regions. Kept free of any widget so every number can be
// checked on its own.

#include <QPoint>
#include <QRegion>

#include <array>
#include <cstdint>

// A rectangle whose Right and Bottom are exclusive: (0, 0, 100, 60) covers columns 0 to 99.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    friend bool operator==(const TRect &, const TRect &) = default;
};

enum class ShadowSide : std::uint8_t { None, LowerRight, UpperRight, UpperLeft, LowerLeft };

struct ShapeRects
{
    TRect ShapeRect;
    TRect ShadowRect;
};

// What the rectangles depend on besides the control's size.
struct RectInputs
{
    int width = 0;
    int height = 0;
    int outlineWidth = 1;
    ShadowSide shadow = ShadowSide::None;
    int shadowDepth = 0;
    bool diamond = false; // a diamond's shadow only moves sideways
};

ShapeRects CalcRects(const RectInputs &inputs);

// The width and height of the rounded corner, from the larger side of the control. Evaluated
// in 80-bit extended precision, RoundPerc / 100 first: 900 at 13 % gives 116, not 117.
int CornerSize(int width, int height, int roundPerc);

// a * b / c rounded to the nearest integer, halves away from zero; 64-bit intermediate.
int MulDiv(int a, int b, int c);

// Enough slots for the largest Vectors (100) plus the closing point that is computed.
inline constexpr int StarPointCapacity = 101;
using StarPointBuffer = std::array<QPoint, StarPointCapacity>;

// How many points a star has, how deep its inner corners reach (a percentage of the outer
// radius) and where its first point stands (degrees).
struct StarProportions
{
    int vectors = 10;
    int inVectorPercent = 50;
    int startingAngle = 90;
};

// Fills points 0 to star.vectors of a star in the box (L, T, W, H), every point moved by (DX, DY).
// Halves round to the even neighbour.
void StarPoints(StarPointBuffer &points, const StarProportions &star, int L, int T, int W, int H,
    int DX, int DY);

// The outline of a polygon kind: a fixed-size buffer and how many of its points are used.
struct PolygonPoints
{
    StarPointBuffer points {};
    int count = 0;
};

PolygonPoints DiamondPoints(const TRect &rect, int w, int h);

enum class TriangleTip : std::uint8_t { Left, Right, Up, Down };
PolygonPoints TrianglePoints(TriangleTip tip, const TRect &rect, int w, int h);

// Regions with the same pixel coverage rules as the drawing calls: Right and Bottom excluded.
QRegion RectRegion(const TRect &rect);
QRegion EllipticRegion(const TRect &rect);
QRegion RoundRectRegion(const TRect &rect, int corner);
QRegion PolygonRegion(const QPoint *points, int count); // winding rule

// The shift from control to surface coordinates.
TRect Shifted(const TRect &rect, QPoint offset);
