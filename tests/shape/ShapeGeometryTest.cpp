/*
 * Tests the geometry helpers behind shape controls, then a TManyShape control on a ShapeSurface.
 * CalcRects turns control size, pen width, shadow side and depth into a shape rectangle and a
 * shadow rectangle. DiamondPoints, TrianglePoints and StarPoints turn a rectangle into outline
 * points. RectRegion, EllipticRegion, RoundRectRegion and PolygonRegion turn rectangles or points
 * into QRegions. The control tests check that the control's own CalcRects, OutlinePoints,
 * ShapeRegion and ShadowRegion give the same numbers as the free functions for the properties set
 * on it.
 */
#include "ShapeSurface.h"

#include "shape/ShapeGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the first count entries through iterator arithmetic, so count must not exceed the
// buffer's size.
std::vector<QPoint> firstPoints(const StarPointBuffer &buffer, int count)
{
    return { buffer.begin(), buffer.begin() + count };
}

// Compares only the first count entries of the outline's buffer, so whatever lies past count plays
// no part in any test.
std::vector<QPoint> usedPoints(const PolygonPoints &outline)
{
    return firstPoints(outline.points, outline.count);
}

// One table row: name labels failures, inputs go to CalcRects, and shadow is left as {} for rows
// without a shadow.
struct RectCase
{
    const char *name;
    RectInputs inputs;
    TRect shape;
    TRect shadow;
};

class CalcRectsTest : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(CalcRectsTest, ShapeAndShadowRectangles)
{
    const RectCase &c = GetParam();
    const ShapeRects rects = CalcRects(c.inputs);
    EXPECT_EQ(rects.ShapeRect, c.shape) << c.name;
    EXPECT_EQ(rects.ShadowRect, c.shadow) << c.name;
    // Shape and shadow always have the same size.
    if (c.inputs.shadow != ShadowSide::None) {
        // Checked only when a shadow side is set, since rows without one expect an empty shadow
        // rectangle.
        EXPECT_EQ(rects.ShapeRect.width(), rects.ShadowRect.width()) << c.name;
        EXPECT_EQ(rects.ShapeRect.height(), rects.ShadowRect.height()) << c.name;
    }
}

// TRect holds left, top, right, bottom, so a 100x60 control with pen 1 is {0,0,100,60}. Pen 3
// insets the top-left by 1 and the bottom-right by 2. Pen 2 insets every side by 1, and pen 0
// grows the right and bottom by 1. A depth of 5 takes 5 off the shape's size, and the shadow is
// the same size moved 5 toward its side. A depth of -4 grows the shape to 104x64. Diamond rows
// shift only horizontally and keep the full height of 60.
INSTANTIATE_TEST_SUITE_P(ControlOf100By60, CalcRectsTest,
    ::testing::Values(
        RectCase { "pen 1", { 100, 60, 1, ShadowSide::None, 5 }, { 0, 0, 100, 60 }, {} },
        RectCase { "pen 3", { 100, 60, 3, ShadowSide::None, 5 }, { 1, 1, 98, 58 }, {} },
        RectCase { "pen 2", { 100, 60, 2, ShadowSide::None, 5 }, { 1, 1, 99, 59 }, {} },
        RectCase { "pen 0", { 100, 60, 0, ShadowSide::None, 5 }, { 0, 0, 101, 61 }, {} },
        RectCase { "lower right", { 100, 60, 1, ShadowSide::LowerRight, 5 }, { 0, 0, 95, 55 },
            { 5, 5, 100, 60 } },
        RectCase { "upper right", { 100, 60, 1, ShadowSide::UpperRight, 5 }, { 0, 5, 95, 60 },
            { 5, 0, 100, 55 } },
        RectCase { "upper left", { 100, 60, 1, ShadowSide::UpperLeft, 5 }, { 5, 5, 100, 60 },
            { 0, 0, 95, 55 } },
        RectCase { "lower left", { 100, 60, 1, ShadowSide::LowerLeft, 5 }, { 5, 0, 100, 55 },
            { 0, 5, 95, 60 } },
        RectCase { "lower right, pen 3", { 100, 60, 3, ShadowSide::LowerRight, 5 },
            { 1, 1, 93, 53 }, { 6, 6, 98, 58 } },
        RectCase { "negative depth", { 100, 60, 1, ShadowSide::LowerRight, -4 }, { 0, 0, 104, 64 },
            { -4, -4, 100, 60 } },
        RectCase { "diamond lower right", { 100, 60, 1, ShadowSide::LowerRight, 5, true },
            { 0, 0, 95, 60 }, { 5, 0, 100, 60 } },
        RectCase { "diamond upper right", { 100, 60, 1, ShadowSide::UpperRight, 5, true },
            { 0, 0, 95, 60 }, { 5, 0, 100, 60 } },
        RectCase { "diamond upper left", { 100, 60, 1, ShadowSide::UpperLeft, 5, true },
            { 5, 0, 100, 60 }, { 0, 0, 95, 60 } },
        RectCase { "diamond lower left", { 100, 60, 1, ShadowSide::LowerLeft, 5, true },
            { 5, 0, 100, 60 }, { 0, 0, 95, 60 } },
        RectCase { "diamond without shadow", { 100, 60, 1, ShadowSide::None, 5, true },
            { 0, 0, 100, 60 }, {} }));

TEST(ShapeGeometry, DiamondPointsOnItsShiftedRectangle)
{
    // Upper left diamond gives shape {5,0,100,60}, width 95. The top point's x is 5 + 95/2 = 52,
    // the right point is at right - 1 = 99, and the bottom point at bottom - 1 = 59.
    const ShapeRects rects = CalcRects({ 100, 60, 1, ShadowSide::UpperLeft, 5, true });
    const PolygonPoints shape
        = DiamondPoints(rects.ShapeRect, rects.ShapeRect.width(), rects.ShapeRect.height());
    EXPECT_EQ(
        usedPoints(shape), (std::vector<QPoint> { { 52, 0 }, { 99, 30 }, { 52, 59 }, { 5, 30 } }));
    const PolygonPoints shadow
        = DiamondPoints(rects.ShadowRect, rects.ShapeRect.width(), rects.ShapeRect.height());
    EXPECT_EQ(
        usedPoints(shadow), (std::vector<QPoint> { { 47, 0 }, { 94, 30 }, { 47, 59 }, { 0, 30 } }));
}

TEST(ShapeGeometry, CornerSizeInExtendedPrecision)
{
    struct Case
    {
        int width, height, roundPerc, corner;
    };
    const Case cases[] = {
        { 169, 81, 10, 16 },
        { 169, 81, 15, 25 },
        { 169, 81, 0, 0 },
        { 81, 169, 10, 16 },
        { 900, 20, 13, 116 },
        { 100, 50, 29, 29 },
        { 100, 50, -10, -10 },
        { 100, 50, 150, 150 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(CornerSize(c.width, c.height, c.roundPerc), c.corner)
            << c.width << "x" << c.height << " at " << c.roundPerc;
    // The two precision cases really differ in double precision, so they test the precision.
    volatile double thirteen = 13;
    volatile double twentyNine = 29;
    // Volatile keeps the compiler from folding these constants, so the division really happens in
    // double at run time. In double, 900 * 0.13 truncates to 117 and 100 * 0.29 to 28, while
    // CornerSize must give 116 and 29.
    EXPECT_EQ(static_cast<int>(900 * (thirteen / 100)), 117);
    EXPECT_EQ(static_cast<int>(100 * (twentyNine / 100)), 28);
}

// MulDiv computes a*b/c and rounds halves away from zero. 1*128/256 = 0.5 gives 1, 5/2 = 2.5 gives
// 3, and 3/-2 = -1.5 gives -2. The last row's product, 2^40, does not fit in 32 bits, so the
// intermediate must be wider.
TEST(ShapeGeometry, MulDivRoundsHalvesAwayFromZero)
{
    struct Case
    {
        int a, b, c, result;
    };
    const Case cases[] = {
        { 0, 100, 256, 0 },
        { 1, 100, 256, 0 },
        { 2, 100, 256, 1 },
        { 256, 100, 256, 100 },
        { 1, 128, 256, 1 },
        { -1, 128, 256, -1 },
        { 5, 1, 2, 3 },
        { -5, 1, 2, -3 },
        { 127, -255, 255, -127 },
        { 1, -255, 255, -1 },
        { 3, 1, -2, -2 },
        { 1 << 20, 1 << 20, 1 << 20, 1 << 20 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(ShapeGeometry, TrianglePoints)
{
    const TRect full { 0, 0, 10, 10 };
    // The tip sits at the middle, 10/2 = 5, and the far corners sit at right - 1 and bottom - 1,
    // giving 9.
    EXPECT_EQ(usedPoints(TrianglePoints(TriangleTip::Up, full, 10, 10)),
        (std::vector<QPoint> { { 5, 0 }, { 0, 9 }, { 9, 9 } }));
    EXPECT_EQ(usedPoints(TrianglePoints(TriangleTip::Left, full, 10, 10)),
        (std::vector<QPoint> { { 9, 0 }, { 9, 9 }, { 0, 5 } }));
    EXPECT_EQ(usedPoints(TrianglePoints(TriangleTip::Right, full, 10, 10)),
        (std::vector<QPoint> { { 0, 0 }, { 9, 5 }, { 0, 9 } }));

    // Depth 2 lower right gives shape {0,0,8,8} and shadow {2,2,10,10}. The same outline follows
    // each rectangle's left and top, and its tip at 4 is 8/2.
    const ShapeRects rects = CalcRects({ 10, 10, 1, ShadowSide::LowerRight, 2 });
    EXPECT_EQ(usedPoints(TrianglePoints(TriangleTip::Down, rects.ShapeRect, 8, 8)),
        (std::vector<QPoint> { { 0, 0 }, { 4, 7 }, { 7, 0 } }));
    EXPECT_EQ(usedPoints(TrianglePoints(TriangleTip::Down, rects.ShadowRect, 8, 8)),
        (std::vector<QPoint> { { 2, 2 }, { 6, 9 }, { 9, 2 } }));
}

TEST(ShapeGeometry, StarAndPolygonPoints)
{
    StarPointBuffer star;
    // The arguments are vector count, inner percent, starting angle, then left, top, width, height
    // and an x, y offset. The outer radius is half the smaller side minus 4, here 30 - 4 = 26,
    // putting point 0 at y = 30 - 26 = 4. Ten vectors alternate outer and inner points every 36
    // degrees.
    StarPoints(star, { 10, 50, 90 }, 0, 0, 100, 60, 0, 0);
    EXPECT_EQ(firstPoints(star, 10),
        (std::vector<QPoint> { { 50, 4 }, { 58, 19 }, { 75, 22 }, { 62, 34 }, { 65, 51 },
            { 50, 43 }, { 35, 51 }, { 38, 34 }, { 25, 22 }, { 42, 19 } }));
    // The closing point is computed too: it lands on point 0.
    EXPECT_EQ(star[10], QPoint(50, 4));

    StarPointBuffer hexagon;
    // With inner percent 0, every expected point lies on the outer radius 50 - 4 = 46, so six
    // vectors give a regular hexagon. Point 1 at 30 degrees is 50 + 46·cos 30 ≈ 90.
    StarPoints(hexagon, { 6, 0, 90 }, 0, 0, 100, 100, 0, 0);
    const std::vector<QPoint> corners { { 50, 4 }, { 90, 27 }, { 90, 73 }, { 50, 96 }, { 10, 73 },
        { 10, 27 } };
    EXPECT_EQ(firstPoints(hexagon, 6), corners);

    StarPointBuffer moved;
    // The offset is added to every point after the shape is built.
    StarPoints(moved, { 6, 0, 90 }, 0, 0, 100, 100, 8, 12);
    for (std::size_t i = 0; i < corners.size(); ++i)
        EXPECT_EQ(moved[i], corners[i] + QPoint(8, 12)) << i;
}

TEST(ShapeGeometry, StarPointsRoundHalvesToEven)
{
    // Vectors 4 and StartingAngle 90 put point 1 at angle 0 and point 3 at 180, on the inner
    // radius: half of an odd outer radius, exactly a half.
    struct Case
    {
        int side;
        QPoint point1;
        QPoint point3;
    };
    const Case cases[] = {
        { 22, { 15, 11 }, { 7, 11 } }, // outer 7: 3.5 rounds to 4, -3.5 to -4
        { 26, { 17, 13 }, { 9, 13 } }, // outer 9: 4.5 rounds to 4, -4.5 to -4
        { 30, { 21, 15 }, { 9, 15 } }, // outer 11: 5.5 rounds to 6, -5.5 to -6
    };
    for (const Case &c : cases) {
        StarPointBuffer points;
        // The centre is side/2. For side 22 the centre is 11 and the outer radius 11 - 4 = 7, half
        // of which is the exact 3.5 in the row's comment.
        StarPoints(points, { 4, 50, 90 }, 0, 0, c.side, c.side, 0, 0);
        EXPECT_EQ(points[1], c.point1) << c.side;
        EXPECT_EQ(points[3], c.point3) << c.side;
    }
}

TEST(ShapeGeometry, TinyStarBoxesCollapseOrMirror)
{
    StarPointBuffer collapsed;
    // Half the width is 4, so the outer radius is 0 and every point falls on the centre (2 + 8/2,
    // 3 + 20/2) = (6,13).
    StarPoints(collapsed, { 10, 50, 90 }, 2, 3, 8, 20, 0, 0); // half of the width is 4
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(collapsed[static_cast<std::size_t>(i)], QPoint(6, 13)) << i;

    StarPointBuffer mirrored;
    // The centre is (3,10). A radius of -1 at 90 degrees lands at y = 10 + 1.
    StarPoints(mirrored, { 4, 0, 90 }, 0, 0, 6, 20, 0, 0); // outer radius -1
    EXPECT_EQ(mirrored[0], QPoint(3, 11)); // below the centre instead of above
    EXPECT_EQ(mirrored[1], QPoint(2, 10)); // left of the centre instead of right
}

TEST(ShapeGeometry, RegionsExcludeRightAndBottom)
{
    const TRect box { 2, 3, 12, 9 };
    // Right and bottom are exclusive, so {2,3,12,9} covers 10x6 pixels from (2,3).
    const QRegion rect = RectRegion(box);
    EXPECT_EQ(rect.boundingRect(), QRect(2, 3, 10, 6));

    const QRegion ellipse = EllipticRegion(box);
    EXPECT_EQ(ellipse.boundingRect(), QRect(2, 3, 10, 6));
    EXPECT_FALSE(ellipse.contains(QPoint(2, 3)));
    EXPECT_TRUE(ellipse.contains(QPoint(7, 6)));

    // A corner size of 16 cuts all four corner pixels while keeping each edge's midpoint. A corner
    // size of 0 gives exactly the plain rectangle.
    const QRegion rounded = RoundRectRegion({ 0, 0, 169, 81 }, 16);
    EXPECT_EQ(rounded.boundingRect(), QRect(0, 0, 169, 81));
    for (const QPoint corner : { QPoint(0, 0), QPoint(168, 0), QPoint(0, 80), QPoint(168, 80) })
        EXPECT_FALSE(rounded.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint edge : { QPoint(84, 0), QPoint(0, 40), QPoint(168, 40), QPoint(84, 80) })
        EXPECT_TRUE(rounded.contains(edge)) << edge.x() << "," << edge.y();
    EXPECT_EQ(RoundRectRegion({ 0, 0, 169, 81 }, 0), QRegion(0, 0, 169, 81));

    const QPoint triangle[] = { { 5, 0 }, { 0, 9 }, { 9, 9 } };
    const QRegion polygon = PolygonRegion(triangle, 3);
    EXPECT_TRUE(polygon.contains(QPoint(5, 5)));
    EXPECT_FALSE(polygon.contains(QPoint(0, 0)));
}

// The control's own geometry: its rectangles, corner and outlines follow its properties.
TEST(ManyShapeGeometry, ControlUsesItsProperties)
{
    ShapeSurface surface;
    // The control is placed at (8,12) in its parent with size 100x100.
    TManyShape &shape = surface.addShape(QRect(8, 12, 100, 100));
    // Six vectors with inner percent 0 should reproduce the free-function hexagon for a 100x100
    // box.
    shape.setShape(TManyShape::gstPolyGon);
    shape.setVectors(6);
    shape.setInVectorPercent(0);

    const ShapeRects rects = shape.CalcRects();
    EXPECT_EQ(rects.ShapeRect, (TRect { 0, 0, 100, 100 }));
    const std::vector<QPoint> drawn { { 50, 4 }, { 90, 27 }, { 90, 73 }, { 50, 96 }, { 10, 73 },
        { 10, 27 } };
    // An empty offset keeps the outline in the control's own coordinates.
    EXPECT_EQ(usedPoints(shape.OutlinePoints(rects.ShapeRect, {})), drawn);

    // The clip region lies in the parent's coordinates.
    const std::vector<QPoint> clip { { 58, 16 }, { 98, 39 }, { 98, 85 }, { 58, 108 }, { 18, 85 },
        { 18, 39 } };
    // Offsetting by pos() adds (8,12) to each point.
    const PolygonPoints shifted = shape.OutlinePoints(rects.ShapeRect, shape.pos());
    EXPECT_EQ(usedPoints(shifted), clip);
    EXPECT_EQ(shape.ShapeRegion(), PolygonRegion(clip.data(), 6));
    // No shadow side was set, and the test expects an empty shadow region from that default.
    EXPECT_TRUE(shape.ShadowRegion().isEmpty());
}

TEST(ManyShapeGeometry, ShadowRegionAndCornerOfTheControl)
{
    ShapeSurface surface(QSize(300, 200));
    // A 169x81 control at (10,20), so its region in parent coordinates is {10,20,179,101}.
    TManyShape &shape = surface.addShape(QRect(10, 20, 169, 81));
    shape.setShape(TManyShape::gstRoundRect);
    shape.setRoundPerc(10);
    // Same as the free function: 169 * 10% = 16.9, truncated to 16.
    EXPECT_EQ(shape.CornerSize(), 16);
    EXPECT_EQ(shape.ShapeRegion(), RoundRectRegion({ 10, 20, 179, 101 }, 16));

    shape.setShape(TManyShape::gstRectangle);
    shape.setShadowOrient(TManyShape::soLowerRight);
    // Depth is not set here; the expected 5-pixel shift and the 164x76 size (169 - 5 by 81 - 5)
    // show the default in use.
    EXPECT_EQ(shape.ShadowRegion(), QRegion(15, 25, 164, 76));
    EXPECT_EQ(shape.ShapeRegion(), QRegion(10, 20, 164, 76));

    shape.setShape(TManyShape::gstDiamond);
    // A diamond only narrows: the height stays 81 while the width drops by 5.
    EXPECT_EQ(shape.CalcRects().ShapeRect, (TRect { 0, 0, 164, 81 }));
    EXPECT_EQ(shape.CalcRects().ShadowRect, (TRect { 5, 0, 169, 81 }));
}

TEST(ManyShapeGeometry, TriangleOfTheControlWithShadow)
{
    ShapeSurface surface;
    // These numbers repeat the free-function triangle case, so the control must pass its shape and
    // shadow rectangles through unchanged.
    TManyShape &shape = surface.addShape(QRect(0, 0, 10, 10));
    shape.setShape(TManyShape::gstTriangleDown);
    shape.setShadowDepth(2);
    shape.setShadowOrient(TManyShape::soLowerRight);
    const ShapeRects rects = shape.CalcRects();
    EXPECT_EQ(usedPoints(shape.OutlinePoints(rects.ShapeRect, {})),
        (std::vector<QPoint> { { 0, 0 }, { 4, 7 }, { 7, 0 } }));
    EXPECT_EQ(usedPoints(shape.OutlinePoints(rects.ShadowRect, {})),
        (std::vector<QPoint> { { 2, 2 }, { 6, 9 }, { 9, 2 } }));
}

} // namespace
