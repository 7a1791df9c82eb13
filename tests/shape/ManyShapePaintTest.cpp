/*
 * Renders TManyShape controls placed on a ShapeSurface into a QImage and checks the pixels that
 * outlines, fills, screens, gradients, tiled images and shadows produce. Each test builds a fresh
 * surface, adds one shape at a known geometry, sets its properties and calls render(). It then
 * compares single pixels or whole areas with a colour rule written in surface coordinates. The
 * helpers in the anonymous namespace share the TRect convention of exclusive Right and Bottom
 * edges, while QRect areas are walked with inclusive right() and bottom().
 */
#include "ShapeSurface.h"

#include <QApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(255, 0, 0);

// True when x or y lies on any edge line of the rectangle, even far outside it; callers pair it
// with inside() to keep only the frame. For {10, 10, 50, 40} the lines are x 10, x 49, y 10 and y
// 39.
bool onBorder(const TRect &rect, int x, int y)
{
    return x == rect.Left || x == rect.Right - 1 || y == rect.Top || y == rect.Bottom - 1;
}

// Right and Bottom are exclusive, so {10, 10, 50, 40} holds x 10 to 49 and y 10 to 39.
bool inside(const TRect &rect, int x, int y)
{
    return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

// Checks every pixel of an area against the colour a rule expects there.
void expectPixels(const QImage &image, const QRect &area,
    const std::function<QRgb(int, int)> &expected, const char *what)
{
    // Counts every mismatch but reports only the first five, so a wholly wrong image gives a short
    // log and still fails the final count check.
    int wrong = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The short-circuit increments wrong only for mismatching pixels, so the count is
            // exact.
            if (image.pixel(x, y) != expected(x, y) && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex
                              << image.pixel(x, y) << " instead of " << expected(x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

// A shape at the surface's corner casting its shadow to the lower right, 5 pixels deep.
TManyShape &shadowedShape(ShapeSurface &surface, QSize size, TManyShape::TSurfaceType surfaceType)
{
    TManyShape &shape = surface.addShape(QRect(QPoint(0, 0), size));
    shape.setSurfaceType(surfaceType);
    shape.setShadowOrient(TManyShape::soLowerRight);
    return shape;
}

TEST(ManyShapePaint, PopupPanelIsPaleYellowWithABlackOneLineBorder)
{
    ShapeSurface surface(QSize(260, 100));
    TManyShape &shape = surface.addShape(QRect(0, 0, 250, 90));
    shape.setShape(TManyShape::gstRoundRect);
    shape.setBackColor(clInfoBk);
    shape.setSurfaceType(TManyShape::stBrushOpaque);
    shape.setPattern(TManyShape::bsClear);
    shape.setOutlineColor(clBlack);
    shape.setOutlineStyle(TManyShape::psSolid);
    shape.setOutlineWidth(1);
    shape.setShadowOrient(TManyShape::soNone);
    shape.setRoundPerc(10);
    const QImage image = surface.render();

    // clInfoBk must resolve through the shape's palette to the tool-tip base colour; the later
    // checks use that resolved colour rather than a fixed value.
    const QRgb infoBk = shape.palette().color(QPalette::ToolTipBase).rgb();
    EXPECT_EQ(ColorToRGB(clInfoBk, shape.palette()), infoBk);
    EXPECT_GT(qRed(infoBk), 200);
    EXPECT_GT(qGreen(infoBk), 200);
    EXPECT_LT(qBlue(infoBk), qRed(infoBk)) << "the tool-tip base is a pale yellow";

    // Midpoints of the four sides of the 250 by 90 control fall on the one-pixel outline.
    for (const QPoint p : { QPoint(125, 0), QPoint(0, 45), QPoint(249, 45), QPoint(125, 89) })
        EXPECT_EQ(image.pixel(p), Black) << "border at " << p.x() << "," << p.y();
    for (const QPoint p :
        { QPoint(125, 1), QPoint(1, 45), QPoint(248, 45), QPoint(125, 88), QPoint(125, 45) })
        EXPECT_EQ(image.pixel(p), infoBk) << "panel at " << p.x() << "," << p.y();
    // Rounded corners (25 pixels wide) show the surface behind; nothing is drawn past the control.
    for (const QPoint p :
        { QPoint(0, 0), QPoint(249, 0), QPoint(0, 89), QPoint(249, 89), QPoint(255, 45) })
        EXPECT_EQ(image.pixel(p), White) << "outside at " << p.x() << "," << p.y();
    // No antialiasing: only the three colours appear.
    QSet<QRgb> colours;
    // Scans the whole 260 by 100 image, including the margin past the control, so any blended edge
    // pixel would add a fourth colour to the set.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_EQ(colours, (QSet<QRgb> { White, Black, infoBk }));
}

TEST(ManyShapePaint, TransparentSurfaceShowsWhatLiesBehind)
{
    const QRgb behind = qRgb(0, 128, 0);
    ShapeSurface surface(QSize(80, 60), QColor(behind));
    TManyShape &shape = surface.addShape(QRect(10, 10, 40, 30));
    shape.setSurfaceType(TManyShape::stBrushTransparent);
    const QImage image = surface.render();
    // The 40 by 30 control at (10, 10) as Left, Top, Right, Bottom; only its frame is black and
    // every other pixel keeps the green behind it.
    const TRect box { 10, 10, 50, 40 };
    expectPixels(
        image, image.rect(),
        [&](int x, int y) { return inside(box, x, y) && onBorder(box, x, y) ? Black : behind; },
        "outline only");
}

TEST(ManyShapePaint, NoShadowWhateverItsFill)
{
    // The first image is the reference; the shadow colour and fill must change nothing when the
    // shadow orientation is left unset.
    QImage reference;
    for (const auto fill :
        { TManyShape::sfSolid, TManyShape::sf25Percent, TManyShape::sf50Percent }) {
        ShapeSurface surface(QSize(80, 60));
        TManyShape &shape = surface.addShape(QRect(0, 0, 60, 40));
        shape.setShape(TManyShape::gstEllipse);
        shape.setShadowFill(fill);
        shape.setShadowColor(clRed);
        const QImage image = surface.render();
        if (reference.isNull())
            reference = image;
        EXPECT_EQ(image, reference) << fill;
        // Near the control's lower right corner, outside the ellipse, where a lower-right shadow
        // would show.
        EXPECT_EQ(image.pixel(58, 38), White);
    }
}

// A solid shadow is filled and bordered in black; a screened one has no border and changes
// only the pixels its screen selects.
TEST(ManyShapePaint, ShadowsOfARectangleUnderATransparentShape)
{
    // The shape itself is drawn 5 pixels short of the 100 by 60 control on the right and bottom,
    // and its shadow is the same box moved 5 pixels down and right.
    const TRect shapeBox { 0, 0, 95, 55 };
    const TRect shadowBox { 5, 5, 100, 60 };
    struct Case
    {
        TManyShape::TShadowFill fill;
        TColor colour;
        std::function<QRgb(int, int)> shadowPixel;
    };
    // Screened shadows follow the surface's pixel grid: 50 percent selects pixels with x + y even
    // and 25 percent those with both x and y even; a white screen leaves the white surface
    // unchanged.
    const Case cases[] = {
        { TManyShape::sfSolid, clRed,
            [&](int x, int y) { return onBorder(shadowBox, x, y) ? Black : Red; } },
        { TManyShape::sf50Percent, clBlack,
            [](int x, int y) { return (x + y) % 2 == 0 ? Black : White; } },
        { TManyShape::sf25Percent, clBlack,
            [](int x, int y) { return x % 2 == 0 && y % 2 == 0 ? Black : White; } },
        { TManyShape::sf50Percent, clWhite, [](int, int) { return White; } },
    };
    for (const Case &c : cases) {
        ShapeSurface surface(QSize(120, 80));
        TManyShape &shape = shadowedShape(surface, QSize(100, 60), TManyShape::stBrushTransparent);
        shape.setShadowFill(c.fill);
        shape.setShadowColor(c.colour);
        const QImage image = surface.render();
        expectPixels(
            image, image.rect(),
            [&](int x, int y) {
                // The shape's outline is drawn over the shadow, so it is checked first.
                if (inside(shapeBox, x, y) && onBorder(shapeBox, x, y))
                    return Black;
                // Outside both boxes the surface stays white; the transparent shape shows the
                // shadow inside it.
                return inside(shadowBox, x, y) ? c.shadowPixel(x, y) : White;
            },
            "shadow");
    }
}

TEST(ManyShapePaint, ScreenedShadowOfAnEllipseStaysInsideTheEllipse)
{
    ShapeSurface surface(QSize(120, 80));
    TManyShape &shape = shadowedShape(surface, QSize(100, 60), TManyShape::stBrushTransparent);
    shape.setShape(TManyShape::gstEllipse);
    shape.setShadowFill(TManyShape::sf50Percent);
    const QImage image = surface.render();
    const QRegion shadow = shape.ShadowRegion();
    int screened = 0;
    // The bottom band of the shadow (rows 50 to 59) is where an ellipse's shadow differs most from
    // its bounding rectangle.
    for (int y = 50; y < 60; ++y) {
        for (int x = 5; x < 100; ++x) {
            // Only black pixels on the 50 percent grid count as screened shadow; others are
            // skipped, not checked.
            if (image.pixel(x, y) != Black || (x + y) % 2 != 0)
                continue;
            ++screened;
            EXPECT_TRUE(shadow.contains(QPoint(x, y))) << x << "," << y;
        }
    }
    // Guards against a shadow that was never drawn, which would pass the loop with nothing
    // checked.
    EXPECT_GT(screened, 50);
    // Inside the shadow's bounding rectangle but outside the ellipse.
    EXPECT_EQ(image.pixel(98, 58), White) << "corner of the shadow's rectangle";
}

TEST(ManyShapePaint, ScreenedSurfacesAndTheirAlignmentToTheParent)
{
    struct Case
    {
        TManyShape::TSurfaceType surface;
        QPoint at;
        std::function<bool(int, int)> selected; // in the parent's coordinates
    };
    // The second case moves the control to (3, 5) yet keeps the same parity rule, so the screen
    // stays aligned to the parent's grid, not to the control's corner.
    const Case cases[] = {
        { TManyShape::stBrush25PercentOpaque, { 0, 0 },
            [](int x, int y) { return x % 2 == 0 && y % 2 == 0; } },
        { TManyShape::stBrush25PercentOpaque, { 3, 5 },
            [](int x, int y) { return x % 2 == 0 && y % 2 == 0; } },
        { TManyShape::stBrush50PercentOpaque, { 0, 0 },
            [](int x, int y) { return (x + y) % 2 == 0; } },
    };
    for (const Case &c : cases) {
        ShapeSurface surface(QSize(60, 50));
        TManyShape &shape = surface.addShape(QRect(c.at, QSize(40, 30)));
        shape.setSurfaceType(c.surface);
        shape.setBackColor(RGBToColor(255, 0, 0));
        const QImage image = surface.render();
        // For (3, 5) the box becomes {3, 5, 43, 35} in surface coordinates.
        const TRect box = Shifted({ 0, 0, 40, 30 }, c.at);
        expectPixels(
            image, image.rect(),
            [&](int x, int y) {
                if (!inside(box, x, y))
                    return White;
                if (onBorder(box, x, y))
                    return Black;
                // Unselected pixels inside the frame keep the white surface rather than turning to
                // the back colour.
                return c.selected(x, y) ? Red : White;
            },
            "screened surface");
    }
}

TEST(ManyShapePaint, ScreenAndsWithWhatIsBehind)
{
    ShapeSurface surface(QSize(40, 30), QColor(0, 255, 255));
    TManyShape &shape = surface.addShape(QRect(0, 0, 40, 30));
    shape.setSurfaceType(TManyShape::stBrush50PercentOpaque);
    shape.setBackColor(RGBToColor(255, 255, 0)); // yellow AND cyan is green
    const QImage image = surface.render();
    // (10, 10) has an even sum and is selected; (11, 10) is not and keeps the cyan background.
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(11, 10), qRgb(0, 255, 255));
}

struct GradientCase
{
    TManyShape::TFillDirection direction;
    TColor back;
    TColor to;
    QSize size;
    std::vector<std::pair<QPoint, QRgb>> pixels;
};

TEST(ManyShapePaint, GradientBands)
{
    // In the gdUp case row 0 is 254, row 1 is 252 and row 99 is 1, so the first band starts one
    // step below white; gdDown runs the other way. Across 256 columns each column gets its own
    // band, so columns 127 and 128 straddle the midpoint.
    const GradientCase cases[] = {
        { TManyShape::gdUp, clWhite, clBlack, { 50, 100 },
            { { { 25, 0 }, qRgb(254, 254, 254) }, { { 25, 1 }, qRgb(252, 252, 252) },
                { { 25, 99 }, qRgb(1, 1, 1) } } },
        { TManyShape::gdDown, clWhite, clBlack, { 50, 100 },
            { { { 25, 0 }, qRgb(1, 1, 1) }, { { 25, 1 }, qRgb(3, 3, 3) },
                { { 25, 99 }, qRgb(254, 254, 254) } } },
        { TManyShape::gdLeft, clRed, clBlue, { 256, 10 },
            { { { 0, 5 }, qRgb(255, 0, 0) }, { { 127, 5 }, qRgb(128, 0, 127) },
                { { 128, 5 }, qRgb(127, 0, 128) }, { { 255, 5 }, qRgb(0, 0, 255) } } },
        { TManyShape::gdRight, clRed, clBlue, { 256, 10 },
            { { { 0, 5 }, qRgb(0, 0, 255) }, { { 255, 5 }, qRgb(255, 0, 0) } } },
    };
    for (const GradientCase &c : cases) {
        // The 10 pixel margin leaves white space past the control that no band may reach.
        ShapeSurface surface(c.size + QSize(10, 10));
        TManyShape &shape = surface.addShape(QRect(QPoint(0, 0), c.size));
        shape.setSurfaceType(TManyShape::stGradientFill);
        shape.setOutlineStyle(TManyShape::psClear);
        shape.setFillDirection(c.direction);
        shape.setBackColor(c.back);
        shape.setGradientToColor(c.to);
        const QImage image = surface.render();
        for (const auto &[point, colour] : c.pixels)
            EXPECT_EQ(image.pixel(point), colour)
                << "direction " << c.direction << " at " << point.x() << "," << point.y();
        // Bands run across the whole stripe.
        const bool across = c.direction == TManyShape::gdLeft || c.direction == TManyShape::gdRight;
        // Horizontal gradients are probed down column 100, vertical ones along row 50; the far
        // point stops short of the last row or column.
        const QPoint probe = across ? QPoint(100, 0) : QPoint(0, 50);
        const QPoint far
            = across ? QPoint(100, c.size.height() - 2) : QPoint(c.size.width() - 2, 50);
        EXPECT_EQ(image.pixel(probe), image.pixel(far));
    }
}

TEST(ManyShapePaint, GradientRowsOfAHundredPixelControlFollowTheBands)
{
    ShapeSurface surface(QSize(20, 100));
    TManyShape &shape = surface.addShape(QRect(0, 0, 20, 100));
    shape.setSurfaceType(TManyShape::stGradientFill);
    shape.setOutlineStyle(TManyShape::psClear);
    const QImage image = surface.render();
    // Row y is painted by the last band starting at or above it.
    for (int y = 0; y < 100; ++y) {
        // 256 bands share 100 rows, so many bands start and end on the same row and cover nothing;
        // the loop keeps the last band whose span includes y.
        int band = 0;
        for (int i = 0; i < 256; ++i) {
            if (MulDiv(i, 100, 256) <= y && y < MulDiv(i + 1, 100, 256))
                band = i;
        }
        // MulDiv(band, 255, 255) equals band, so with these end colours the level is 255 minus the
        // band index.
        const int level = 255 - MulDiv(band, 255, 255);
        EXPECT_EQ(image.pixel(10, y), qRgb(level, level, level)) << "row " << y;
    }
}

QImage numberedTile()
{
    QImage tile(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            tile.setPixel(x, y, qRgb(x * 16, y * 16, 77));
    }
    return tile;
}

// A 16 by 16 picture in a 40 by 20 control lies at (0, 0), (16, 0), (32, 0), (0, 16), (16, 16)
// and (32, 16) of the control, and shows only inside the shape.
TEST(ManyShapePaint, ImageTilesFromTheControlsCornerClippedToTheShape)
{
    const QImage tile = numberedTile();
    const std::pair<TManyShape::TGPShapeType, QPoint> cases[] = {
        { TManyShape::gstRectangle, { 0, 0 } },
        { TManyShape::gstEllipse, { 4, 6 } },
        { TManyShape::gstTriangleUp, { 7, 3 } },
    };
    for (const auto &[kind, at] : cases) {
        ShapeSurface surface(QSize(60, 40));
        TManyShape &shape = surface.addShape(QRect(at, QSize(40, 20)));
        shape.setShape(kind);
        shape.setSurfaceType(TManyShape::stBrushImage);
        shape.setOutlineStyle(TManyShape::psClear);
        shape.setImage(&tile);
        const QImage image = surface.render();
        const QRegion region = shape.ShapeRegion();
        expectPixels(
            image, image.rect(),
            [&](int x, int y) {
                if (!region.contains(QPoint(x, y)))
                    return White;
                // Tiles start at the control's corner, so the offset is taken from the control
                // position, not from the surface origin as screens are.
                return tile.pixel((x - at.x()) % 16, (y - at.y()) % 16);
            },
            "tiles inside the shape only");
    }
}

TEST(ManyShapePaint, EmptyImagePaintsNoSurfaceButShadowAndOutline)
{
    ShapeSurface surface(QSize(80, 60));
    TManyShape &shape = shadowedShape(surface, QSize(60, 40), TManyShape::stBrushImage);
    shape.setShadowColor(clRed);
    const QImage image = surface.render();
    // The shadow starts 5 pixels in, so (2, 2) lies in the shape but clear of it; with no image
    // the shape paints no surface here.
    EXPECT_EQ(image.pixel(2, 2), White) << "inside the shape, away from the shadow";
    EXPECT_EQ(image.pixel(20, 20), Red) << "the shadow shows through the shape";
    EXPECT_EQ(image.pixel(0, 10), Black) << "outline";
    // The shadow box spans x 5 to 59 for a 60 pixel wide control, so column 59 is its right edge.
    EXPECT_EQ(image.pixel(59, 20), Black) << "shadow border";
}

TEST(ManyShapePaint, OpaqueSurfacePaintsBackThenForePattern)
{
    ShapeSurface surface(QSize(60, 50));
    TManyShape &shape = surface.addShape(QRect(0, 0, 40, 30));
    shape.setBackColor(clYellow);
    shape.setForeColor(clBlue);
    shape.setPattern(TManyShape::bsHorizontal);
    const QImage image = surface.render();
    int hatch = 0;
    int back = 0;
    // Rows 1 to 28 skip the outline at rows 0 and 29, so every pixel in the column is either hatch
    // or back colour.
    for (int y = 1; y < 29; ++y) {
        const QRgb pixel = image.pixel(20, y);
        hatch += pixel == qRgb(0, 0, 255);
        back += pixel == qRgb(255, 255, 0);
    }
    EXPECT_GT(hatch, 0);
    EXPECT_GT(back, hatch);
    EXPECT_EQ(hatch + back, 28);
}

TEST(ManyShapePaint, EveryShapeStaysInsideItsControl)
{
    const QImage tile = numberedTile();
    // Steps through the enum values as ints, which needs each range to be contiguous from its
    // first to its last listed member.
    for (int kind = TManyShape::gstRectangle; kind <= TManyShape::gstTriangleDown; ++kind) {
        for (int surfaceType = TManyShape::stBrushTransparent;
             surfaceType <= TManyShape::stBrush25PercentOpaque; ++surfaceType) {
            ShapeSurface surface(QSize(90, 70));
            TManyShape &shape = surface.addShape(QRect(10, 10, 60, 40));
            shape.setShape(static_cast<TManyShape::TGPShapeType>(kind));
            shape.setSurfaceType(static_cast<TManyShape::TSurfaceType>(surfaceType));
            shape.setShadowOrient(TManyShape::soUpperRight);
            shape.setShadowFill(TManyShape::sf50Percent);
            shape.setBackColor(clBlue);
            shape.setImage(&tile);
            const QImage image = surface.render();
            // Geometry is read after render() because painting may resize square kinds.
            const QRect area = shape.geometry();
            int painted = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const bool changed = image.pixel(x, y) != White;
                    painted += changed;
                    // Any non-white pixel outside the control, such as a shadow or tile spilling
                    // past it, fails.
                    if (changed && !area.contains(x, y))
                        ADD_FAILURE() << "shape " << kind << " surface " << surfaceType
                                      << " paints at " << x << "," << y;
                }
            }
            // Ensures each combination drew something, so an empty image cannot pass the
            // containment check.
            EXPECT_GT(painted, 100) << kind << " " << surfaceType;
        }
    }
}

} // namespace
