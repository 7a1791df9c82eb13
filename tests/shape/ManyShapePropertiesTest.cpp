/*
 * Checks TManyShape's property defaults, the ranges its setters accept, how some properties adjust
 * others, alignment inside a parent, ownership of its image, when each setter repaints, and how
 * mouse input becomes a Click. Properties are read through Qt's meta-object system by name as well
 * as through typed getters. The repaint tests share a fixture that shows a real window and uses a
 * painting counter subclass; each step drains the event loop and resets that counter before the
 * next change is measured.
 */
#include "ShapeSurface.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts how often the control is painted.
class CountingShape : public TManyShape
{
public:
    using TManyShape::TManyShape;
    // Left public so tests can read and reset it; settle() zeroes it between measurements.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TManyShape::paintEvent(event);
    }
};

int readInt(const TManyShape &shape, const char *name)
{
    // An unknown property name yields an invalid QVariant and so 0, which could match an expected
    // 0 by accident.
    return shape.property(name).toInt();
}

TEST(ManyShapeProperties, InitialValues)
{
    const TManyShape shape;
    // The image is never null, even before one is assigned; it starts as an empty 0 by 0 picture.
    EXPECT_EQ(shape.size(), QSize(25, 25));
    EXPECT_EQ(shape.BackColor(), clWhite);
    EXPECT_EQ(shape.ForeColor(), clBlack);
    EXPECT_EQ(shape.GradientToColor(), clBlack);
    EXPECT_EQ(shape.OutlineColor(), clBlack);
    EXPECT_EQ(shape.ShadowColor(), clBlack);
    ASSERT_NE(shape.Image(), nullptr);
    EXPECT_EQ(shape.Image()->width(), 0);
    EXPECT_EQ(shape.Image()->height(), 0);
    const std::pair<const char *, int> values[] = {
        { "FillDirection", TManyShape::gdUp },
        { "InVectorPercent", 50 },
        { "OutlineStyle", TManyShape::psSolid },
        { "OutlineWidth", 1 },
        { "Pattern", TManyShape::bsClear },
        { "RoundPerc", 25 },
        { "ShadowDepth", 5 },
        { "ShadowOrient", TManyShape::soNone },
        { "ShadowFill", TManyShape::sfSolid },
        { "Shape", TManyShape::gstRectangle },
        { "StartingAngle", 90 },
        { "SurfaceType", TManyShape::stBrushOpaque },
        { "Vectors", 10 },
        { "Align", TManyShape::alNone },
    };
    for (const auto &[name, value] : values)
        EXPECT_EQ(readInt(shape, name), value) << name;
}

struct RangeCase
{
    const char *property;
    int value;
    bool taken;
};

TEST(ManyShapeProperties, RangesOfTheCheckedSetters)
{
    // On the default 25 by 25 control ShadowDepth accepts 12 but not 13, and also takes negative
    // values; RoundPerc and OutlineWidth accept any value tried.
    const RangeCase cases[] = {
        { "Vectors", 2, false },
        { "Vectors", 3, true },
        { "Vectors", 100, true },
        { "Vectors", 101, false },
        { "StartingAngle", -1, false },
        { "StartingAngle", 0, true },
        { "StartingAngle", 359, true },
        { "StartingAngle", 360, false },
        { "InVectorPercent", -1, false },
        { "InVectorPercent", 0, true },
        { "InVectorPercent", 100, true },
        { "InVectorPercent", 101, false },
        { "ShadowDepth", 12, true },
        { "ShadowDepth", 13, false },
        { "ShadowDepth", -3, true },
        { "RoundPerc", -40, true },
        { "RoundPerc", 1000, true },
        { "OutlineWidth", -2, true },
        { "OutlineWidth", 0, true },
    };
    for (const RangeCase &c : cases) {
        TManyShape shape; // 25 by 25
        const int before = readInt(shape, c.property);
        shape.setProperty(c.property, c.value);
        // A rejected value leaves the previous one in place rather than being clamped.
        EXPECT_EQ(readInt(shape, c.property), c.taken ? c.value : before)
            << c.property << " := " << c.value;
    }
}

TEST(ManyShapeProperties, ShadowDepthFollowsTheSize)
{
    TManyShape shape;
    // On 25 by 25 the bound is 12, so 13 is dropped and the default 5 remains.
    shape.setShadowDepth(13);
    EXPECT_EQ(shape.ShadowDepth(), 5);
    shape.resize(30, 30);
    shape.setShadowDepth(15);
    EXPECT_EQ(shape.ShadowDepth(), 15);
    shape.resize(60, 20); // the smaller side bounds it
    shape.setShadowDepth(11);
    // At 60 by 20 the bound is 10, so 11 is rejected; the earlier 15 stays even though it now
    // exceeds the bound, since resizing does not clamp it.
    EXPECT_EQ(shape.ShadowDepth(), 15);
    shape.setShadowDepth(10);
    EXPECT_EQ(shape.ShadowDepth(), 10);
}

TEST(ManyShapeProperties, ShadowOrientOutsideItsMembersIsIgnored)
{
    TManyShape shape;
    shape.setShadowOrient(TManyShape::soLowerLeft);
    // 5 is not a member, so the previous soLowerLeft is kept.
    shape.setShadowOrient(static_cast<TManyShape::TShadowOrient>(5));
    EXPECT_EQ(shape.ShadowOrient(), TManyShape::soLowerLeft);
}

TEST(ManyShapeProperties, StarAdjustsItsSettings)
{
    struct Case
    {
        TManyShape::TGPShapeType shape;
        int inVector, vectors, angle;
        int wantInVector, wantVectors, wantAngle;
    };
    // Switching to a star sets the angle to 90, replaces InVectorPercent 0 with 50 and Vectors 5
    // with 10, and keeps 30 and 12; a polygon keeps every value as set.
    const Case cases[] = {
        { TManyShape::gstStar, 0, 5, 45, 50, 10, 90 },
        { TManyShape::gstStar, 30, 12, 45, 30, 12, 90 },
        { TManyShape::gstStar, 0, 10, 90, 50, 10, 90 },
        { TManyShape::gstPolyGon, 0, 5, 45, 0, 5, 45 },
    };
    for (const Case &c : cases) {
        TManyShape shape;
        shape.setInVectorPercent(c.inVector);
        shape.setVectors(c.vectors);
        shape.setStartingAngle(c.angle);
        shape.setShape(c.shape);
        EXPECT_EQ(shape.InVectorPercent(), c.wantInVector) << c.shape;
        EXPECT_EQ(shape.Vectors(), c.wantVectors) << c.shape;
        EXPECT_EQ(shape.StartingAngle(), c.wantAngle) << c.shape;
    }
}

TEST(ManyShapeProperties, SquareKindsDropTheAlignment)
{
    for (const auto kind :
        { TManyShape::gstSquare, TManyShape::gstRoundSquare, TManyShape::gstCircle }) {
        ShapeSurface surface;
        TManyShape &shape = surface.addShape(QRect(0, 0, 30, 30));
        shape.setAlign(TManyShape::alClient);
        shape.setShape(kind);
        // Choosing a square kind clears any alignment already set.
        EXPECT_EQ(shape.Align(), TManyShape::alNone) << kind;
    }
    ShapeSurface surface;
    TManyShape &shape = surface.addShape(QRect(0, 0, 30, 30));
    shape.setAlign(TManyShape::alClient);
    shape.setShape(TManyShape::gstEllipse);
    // A non-square kind keeps the alignment.
    EXPECT_EQ(shape.Align(), TManyShape::alClient);
}

TEST(ManyShapeProperties, AlignedSquareKindsBecomePlainAtTheirNextPaint)
{
    const std::pair<TManyShape::TGPShapeType, TManyShape::TGPShapeType> kinds[] = {
        { TManyShape::gstSquare, TManyShape::gstRectangle },
        { TManyShape::gstRoundSquare, TManyShape::gstRoundRect },
        { TManyShape::gstCircle, TManyShape::gstEllipse },
        { TManyShape::gstDiamond, TManyShape::gstDiamond },
    };
    for (const auto &[square, plain] : kinds) {
        ShapeSurface surface;
        TManyShape &shape = surface.addShape(QRect(0, 0, 30, 30));
        shape.setShape(square);
        shape.setAlign(TManyShape::alTop);
        EXPECT_EQ(shape.Shape(), square);
        // When alignment is set after the square kind, the kind stays until painting, which swaps
        // it for its plain counterpart; a diamond has no counterpart and is left as is.
        surface.render();
        EXPECT_EQ(shape.Shape(), plain);
    }
}

TEST(ManyShapeProperties, WideSquareShrinksToItsHeightTallOneKeepsItsSize)
{
    const std::pair<QSize, QSize> sizes[] = {
        { QSize(100, 40), QSize(40, 40) },
        { QSize(40, 100), QSize(40, 100) },
    };
    for (const auto kind :
        { TManyShape::gstSquare, TManyShape::gstRoundSquare, TManyShape::gstCircle }) {
        for (const auto &[before, after] : sizes) {
            ShapeSurface surface;
            TManyShape &shape = surface.addShape(QRect(QPoint(0, 0), before));
            shape.setShape(kind);
            EXPECT_EQ(shape.size(), before);
            // Rendering shrinks a wide square kind to its height; a tall one keeps both sides.
            surface.render();
            EXPECT_EQ(shape.size(), after) << kind;
        }
    }
    ShapeSurface surface;
    TManyShape &rectangle = surface.addShape(QRect(0, 0, 100, 40));
    surface.render();
    EXPECT_EQ(rectangle.size(), QSize(100, 40));
}

TEST(ManyShapeProperties, AlignmentFollowsTheParent)
{
    ShapeSurface surface(QSize(200, 100));
    TManyShape &shape = surface.addShape(QRect(30, 30, 40, 20));
    surface.widget().show(); // a hidden widget hears of its new size only when shown
    // alTop and alBottom keep the control's 20 pixel height and span the full width; alClient
    // fills the parent.
    const std::pair<TManyShape::TAlign, QRect> cases[] = {
        { TManyShape::alTop, QRect(0, 0, 200, 20) },
        { TManyShape::alBottom, QRect(0, 80, 200, 20) },
        { TManyShape::alClient, QRect(0, 0, 200, 100) },
    };
    for (const auto &[align, geometry] : cases) {
        shape.setAlign(align);
        EXPECT_EQ(shape.geometry(), geometry) << align;
    }
    // An aligned control follows later resizes of its parent.
    surface.widget().resize(300, 150);
    EXPECT_EQ(shape.geometry(), QRect(0, 0, 300, 150));
    shape.setAlign(TManyShape::alNone);
    surface.widget().resize(200, 100);
    // After alNone the control keeps its last geometry instead of returning to the old one.
    EXPECT_EQ(shape.geometry(), QRect(0, 0, 300, 150));
}

TEST(ManyShapeProperties, ImageIsCopiedAndEmptiedButStaysOwned)
{
    TManyShape shape;
    TBitmap *owned = shape.Image();
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    shape.setImage(&picture);
    // The shape keeps one bitmap for life and copies pixels into it, so the getter's pointer stays
    // valid across assignments.
    EXPECT_EQ(shape.Image(), owned);
    EXPECT_EQ(owned->width(), 16);
    EXPECT_EQ(owned->height(), 8);
    picture.fill(qRgb(200, 0, 0)); // the caller's picture stays the caller's
    EXPECT_EQ(owned->image().pixel(3, 3), qRgb(10, 20, 30));

    QSignalSpy changes(owned, &TBitmap::Changed);
    // Assigning null empties the owned bitmap instead of replacing it, and reports the change
    // through its Changed signal.
    shape.setImage(nullptr);
    EXPECT_EQ(shape.Image(), owned);
    EXPECT_EQ(owned->width(), 0);
    EXPECT_EQ(owned->height(), 0);
    EXPECT_GE(changes.count(), 1);

    // A later assignment copies the caller's picture as it is now, red after the refill.
    shape.setImage(&picture);
    EXPECT_EQ(owned->width(), 16);
    EXPECT_EQ(owned->image().pixel(0, 0), qRgb(200, 0, 0));
}

struct RepaintCase
{
    const char *name;
    std::function<void(TManyShape &)> change;
    bool atOnce;
    bool againRepaints; // assigning the same value once more repaints
};

// Checks when the control paints after a change: during the setter (at once), only when the
// event loop runs (deferred), or not at all when the value did not change.
class RepaintKinds : public ::testing::Test
{
protected:
    // The window must be exposed before counting, since a widget that is not visible does not
    // paint.
    void SetUp() override
    {
        surface.widget().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface.widget()));
        // Created as a child of the surface's widget, so the widget's destruction removes it.
        shape = new CountingShape(&surface.widget());
        shape->setGeometry(10, 10, 60, 40);
        shape->show();
        settle();
    }

    void settle()
    {
        // Runs the event loop twice before zeroing the counter, so paints caused by earlier steps
        // are not counted against the next change.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        shape->paints = 0;
    }

    ShapeSurface surface;
    CountingShape *shape = nullptr;
};

TEST_F(RepaintKinds, EachSetterRepaintsAsItShouldAndNotForAnEqualValue)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Cases run in order on one shape, so each must set a value different from what earlier cases
    // left; the null image follows the 4 by 4 picture so that it is still a change.
    const RepaintCase cases[] = {
        { "BackColor", [](TManyShape &s) { s.setBackColor(clRed); }, true, false },
        { "FillDirection", [](TManyShape &s) { s.setFillDirection(TManyShape::gdLeft); }, true,
            false },
        { "ForeColor", [](TManyShape &s) { s.setForeColor(clBlue); }, true, false },
        { "GradientToColor", [](TManyShape &s) { s.setGradientToColor(clRed); }, true, false },
        { "InVectorPercent", [](TManyShape &s) { s.setInVectorPercent(20); }, false, false },
        { "OutlineColor", [](TManyShape &s) { s.setOutlineColor(clRed); }, true, false },
        { "OutlineStyle", [](TManyShape &s) { s.setOutlineStyle(TManyShape::psDot); }, true,
            false },
        { "OutlineWidth", [](TManyShape &s) { s.setOutlineWidth(3); }, true, false },
        { "Pattern", [](TManyShape &s) { s.setPattern(TManyShape::bsCross); }, true, false },
        { "RoundPerc", [](TManyShape &s) { s.setRoundPerc(10); }, false, false },
        { "ShadowColor", [](TManyShape &s) { s.setShadowColor(clRed); }, true, false },
        { "ShadowDepth", [](TManyShape &s) { s.setShadowDepth(7); }, false, false },
        { "ShadowOrient", [](TManyShape &s) { s.setShadowOrient(TManyShape::soUpperLeft); }, false,
            false },
        { "ShadowFill", [](TManyShape &s) { s.setShadowFill(TManyShape::sf50Percent); }, true,
            false },
        { "Shape", [](TManyShape &s) { s.setShape(TManyShape::gstEllipse); }, false, false },
        { "StartingAngle", [](TManyShape &s) { s.setStartingAngle(30); }, false, false },
        { "SurfaceType", [](TManyShape &s) { s.setSurfaceType(TManyShape::stGradientFill); }, true,
            false },
        { "Vectors", [](TManyShape &s) { s.setVectors(7); }, false, false },
        // A picture is copied and reported as a change every time it is assigned.
        { "Image", [&picture](TManyShape &s) { s.setImage(&picture); }, false, true },
        { "Image := nothing", [](TManyShape &s) { s.setImage(nullptr); }, false, false },
    };
    for (const RepaintCase &c : cases) {
        c.change(*shape);
        // Paints counted before the event loop runs can only come from a synchronous repaint
        // inside the setter.
        const int duringSetter = shape->paints;
        QCoreApplication::processEvents();
        if (c.atOnce) {
            EXPECT_GE(duringSetter, 1) << c.name << " repaints at once";
        } else {
            EXPECT_EQ(duringSetter, 0) << c.name << " defers its repaint";
            EXPECT_GE(shape->paints, 1) << c.name << " repaints when the event loop runs";
        }
        settle();
        // Second assignment of the same value; only the image, which is copied each time,
        // repaints.
        c.change(*shape);
        QCoreApplication::processEvents();
        EXPECT_EQ(shape->paints > 0, c.againRepaints) << c.name << " assigned the same value";
        settle();
    }
}

TEST_F(RepaintKinds, OutOfRangeValueRepaintsNothing)
{
    shape->setVectors(101);
    shape->setStartingAngle(360);
    shape->setInVectorPercent(-1);
    // On the 60 by 40 control the depth bound is 20, so 40 is rejected like the three values above
    // it.
    shape->setShadowDepth(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(shape->paints, 0);
}

TEST(ManyShapeEvents, ClickNeedsPressAndReleaseOnTheControl)
{
    ShapeSurface surface;
    TManyShape &shape = surface.addShape(QRect(10, 10, 50, 30));
    surface.widget().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface.widget()));
    QSignalSpy clicks(&shape, &TManyShape::Click);
    QSignalSpy downs(&shape, &TManyShape::MouseDown);
    // A left click inside the control gives one MouseDown and one Click.
    QTest::mouseClick(&shape, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(downs.count(), 1);
    // A right click adds no Click.
    QTest::mouseClick(&shape, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    QTest::mousePress(&shape, Qt::LeftButton, {}, QPoint(5, 5));
    // The release at x 80 lies outside the 50 pixel wide control, so no Click is emitted.
    QTest::mouseRelease(&shape, Qt::LeftButton, {}, QPoint(80, 5));
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
