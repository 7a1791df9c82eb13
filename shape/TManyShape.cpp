/*
 * A widget that paints one of several shapes with an optional shadow, a surface fill and an
 * outline. Setters store a property and schedule painting only when the value changes, and some
 * setters drop out-of-range values. Alignment follows the parent's resize events through an event
 * filter. paintEvent picks the shape's family, and paintScheme draws the shadow, then the surface,
 * then the outline on a ShapeCanvas. Clip regions come from regionOf, shifted by pos() into the
 * parent's coordinates.
 */
#include "shape/TManyShape.h"

#include "shape/ShapeCanvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

// Checkerboard: x + y even.
constexpr ScreenPattern HalfPattern { 0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00,
    0x55, 0x00, 0xAA, 0x00, 0x55, 0x00 };
// x even and y even.
constexpr ScreenPattern QuarterPattern { 0xAA, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x00, 0x00, 0xAA, 0x00,
    0x00, 0x00, 0xAA, 0x00, 0x00, 0x00 };

// Stores value and says whether it differed; setters do nothing at all for an equal value.
template <typename T> bool assignChanged(T &field, T value)
{
    // Every setter relies on this, so an equal value neither stores nor repaints.
    if (field == value)
        return false;
    field = value;
    return true;
}

bool isSquareKind(TManyShape::TGPShapeType shape)
{
    return shape == TManyShape::gstSquare || shape == TManyShape::gstRoundSquare
        || shape == TManyShape::gstCircle;
}

TManyShape::TGPShapeType plainKind(TManyShape::TGPShapeType shape)
{
    // Maps each square kind to its freely proportioned counterpart; other kinds pass through
    // unchanged.
    switch (shape) {
    case TManyShape::gstSquare:
        return TManyShape::gstRectangle;
    case TManyShape::gstRoundSquare:
        return TManyShape::gstRoundRect;
    case TManyShape::gstCircle:
        return TManyShape::gstEllipse;
    default:
        return shape;
    }
}

Qt::PenStyle qtPenStyle(TManyShape::TPenStyle style)
{
    switch (style) {
    case TManyShape::psDash:
        return Qt::DashLine;
    case TManyShape::psDot:
        return Qt::DotLine;
    case TManyShape::psDashDot:
        return Qt::DashDotLine;
    case TManyShape::psDashDotDot:
        return Qt::DashDotDotLine;
    case TManyShape::psClear:
        return Qt::NoPen;
    // Any style not listed draws a solid line.
    default:
        return Qt::SolidLine;
    }
}

Qt::BrushStyle qtBrushStyle(TManyShape::TBrushStyle style)
{
    switch (style) {
    case TManyShape::bsSolid:
        return Qt::SolidPattern;
    case TManyShape::bsHorizontal:
        return Qt::HorPattern;
    case TManyShape::bsVertical:
        return Qt::VerPattern;
    case TManyShape::bsFDiagonal:
        return Qt::FDiagPattern;
    case TManyShape::bsBDiagonal:
        return Qt::BDiagPattern;
    case TManyShape::bsCross:
        return Qt::CrossPattern;
    case TManyShape::bsDiagCross:
        return Qt::DiagCrossPattern;
    // Any pattern not listed fills nothing.
    default:
        return Qt::NoBrush;
    }
}

ShadowSide shadowSide(TManyShape::TShadowOrient orient)
{
    switch (orient) {
    case TManyShape::soLowerRight:
        return ShadowSide::LowerRight;
    case TManyShape::soUpperRight:
        return ShadowSide::UpperRight;
    case TManyShape::soUpperLeft:
        return ShadowSide::UpperLeft;
    case TManyShape::soLowerLeft:
        return ShadowSide::LowerLeft;
    // soNone and any other value mean no shadow.
    default:
        return ShadowSide::None;
    }
}

int channel(QRgb color, int shift)
{
    // Shift 16 reads red, 8 green and 0 blue.
    return static_cast<int>(color >> shift & 0xFF);
}

} // namespace

TManyShape::TManyShape(QWidget *parent)
    : QWidget(parent)
    , m_Image(std::make_unique<TBitmap>())
{
    // What lies behind the control shows wherever the shape paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The default size is 25 by 25.
    resize(25, 25);
    // Any change to the bitmap's content or size schedules a repaint through ImageChanged.
    connect(m_Image.get(), &TBitmap::Changed, this, &TManyShape::ImageChanged);
    watchParent();
}

TManyShape::~TManyShape() = default;

void TManyShape::setBackColor(TColor value)
{
    // Colour and style setters paint at once with repaint(); the geometry setters queue a paint
    // with update().
    if (assignChanged(m_BackColor, value))
        repaint();
}

void TManyShape::setFillDirection(TFillDirection value)
{
    if (assignChanged(m_FillDirection, value))
        repaint();
}

void TManyShape::setForeColor(TColor value)
{
    if (assignChanged(m_ForeColor, value))
        repaint();
}

void TManyShape::setGradientToColor(TColor value)
{
    if (assignChanged(m_GradientToColor, value))
        repaint();
}

void TManyShape::setImage(const QImage *picture)
{
    if (picture) {
        m_Image->Assign(*picture);
        return;
    }
    // A null picture empties the bitmap one side at a time; each call that changes a side emits
    // Changed.
    m_Image->setHeight(0);
    m_Image->setWidth(0);
}

void TManyShape::setInVectorPercent(int value)
{
    // Values outside 0 to 100 are dropped without any change.
    if (value >= 0 && value <= 100 && assignChanged(m_InVectorPercent, value))
        update();
}

void TManyShape::setOutlineColor(TColor value)
{
    if (assignChanged(m_OutlineColor, value))
        repaint();
}

void TManyShape::setOutlineStyle(TPenStyle value)
{
    if (assignChanged(m_OutlineStyle, value))
        repaint();
}

void TManyShape::setOutlineWidth(int value)
{
    if (assignChanged(m_OutlineWidth, value))
        repaint();
}

void TManyShape::setPattern(TBrushStyle value)
{
    if (assignChanged(m_Pattern, value))
        repaint();
}

void TManyShape::setRoundPerc(int value)
{
    if (assignChanged(m_RoundPerc, value))
        update();
}

void TManyShape::setShadowColor(TColor value)
{
    if (assignChanged(m_ShadowColor, value))
        repaint();
}

void TManyShape::setShadowDepth(int value)
{
    // The depth is limited to half the current width and height: a 100 by 60 control accepts at
    // most 30.
    if (value <= width() / 2 && value <= height() / 2 && assignChanged(m_ShadowDepth, value))
        update();
}

void TManyShape::setShadowOrient(TShadowOrient value)
{
    // Only values that compare no greater than soLowerLeft are accepted.
    if (value <= soLowerLeft && assignChanged(m_ShadowOrient, value))
        update();
}

void TManyShape::setShape(TGPShapeType value)
{
    if (!assignChanged(m_Shape, value))
        return;
    // A square kind needs a size of its own choosing, which alignment would override.
    if (isSquareKind(value) && m_Align != alNone)
        setAlign(alNone);
    // Switching to a star restores a usable inner depth, point count and start angle. It goes
    // through the setters, so their range checks apply.
    if (value == gstStar) {
        if (m_InVectorPercent == 0)
            setInVectorPercent(50);
        if (m_Vectors < 10)
            setVectors(10);
        if (m_StartingAngle != 90)
            setStartingAngle(90);
    }
    update();
}

void TManyShape::setStartingAngle(int value)
{
    // Angles outside 0 to 359 are dropped.
    if (value >= 0 && value <= 359 && assignChanged(m_StartingAngle, value))
        update();
}

void TManyShape::setSurfaceType(TSurfaceType value)
{
    if (assignChanged(m_SurfaceType, value))
        repaint();
}

void TManyShape::setVectors(int value)
{
    // The star painter's point buffer holds Vectors + 1 points.
    if (value >= 3 && value <= StarPointCapacity - 1 && assignChanged(m_Vectors, value))
        update();
}

void TManyShape::setShadowFill(TShadowFill value)
{
    if (assignChanged(m_ShadowFill, value))
        repaint();
}

void TManyShape::setAlign(TAlign value)
{
    if (assignChanged(m_Align, value))
        applyAlign();
}

void TManyShape::ImageChanged()
{
    update();
}

void TManyShape::watchParent()
{
    // The filter moves from the old parent to the new one; with no parent nothing is watched.
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parentWidget();
    if (m_watchedParent)
        m_watchedParent->installEventFilter(this);
}

void TManyShape::applyAlign()
{
    // Without a parent there is no area to align to.
    if (!parentWidget())
        return;
    const QRect area = parentWidget()->rect();
    switch (m_Align) {
    case alTop:
        setGeometry(0, 0, area.width(), height());
        break;
    case alBottom:
        // Example: in a 200 by 150 parent, a 25-pixel-high control with alBottom gets (0, 125,
        // 200, 25).
        setGeometry(0, area.height() - height(), area.width(), height());
        break;
    case alLeft:
        setGeometry(0, 0, width(), area.height());
        break;
    case alRight:
        setGeometry(area.width() - width(), 0, width(), area.height());
        break;
    case alClient:
        setGeometry(area);
        break;
    case alNone:
    // These two leave the geometry as it is.
    case alCustom:
        break;
    }
}

bool TManyShape::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // The new parent is watched first, so applyAlign measures against it.
        watchParent();
        applyAlign();
    }
    return QWidget::event(event);
}

bool TManyShape::eventFilter(QObject *watched, QEvent *event)
{
    // Only the watched parent's resizes realign; the event still goes on to the base class.
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        applyAlign();
    return QWidget::eventFilter(watched, event);
}

void TManyShape::mousePressEvent(QMouseEvent *event)
{
    // MouseDown is emitted for every button, but only a left press arms the click.
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    Q_EMIT MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

// A click is a left press and release both on the control, reported before the release.
void TManyShape::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // A left release outside the control disarms without a Click; other buttons' releases are
    // ignored.
    if (event->button() == Qt::LeftButton && m_leftPressed) {
        m_leftPressed = false;
        if (rect().contains(position))
            Q_EMIT Click();
    }
}

ShapeRects TManyShape::CalcRects() const
{
    // Only a diamond asks for the sideways-only shadow.
    return ::CalcRects({ width(), height(), m_OutlineWidth, shadowSide(m_ShadowOrient),
        m_ShadowDepth, m_Shape == gstDiamond });
}

int TManyShape::CornerSize() const
{
    return ::CornerSize(width(), height(), m_RoundPerc);
}

// The shadow's rectangle has the shape's size, so the rectangle's own size serves for both.
PolygonPoints TManyShape::OutlinePoints(const TRect &rect, QPoint offset) const
{
    const int w = rect.width();
    const int h = rect.height();
    // The position moves but w and h come from the unshifted rectangle; the star receives the
    // offset separately as DX and DY.
    const TRect moved = Shifted(rect, offset);
    switch (m_Shape) {
    case gstDiamond:
        return DiamondPoints(moved, w, h);
    case gstTriangleLeft:
        return TrianglePoints(TriangleTip::Left, moved, w, h);
    case gstTriangleRight:
        return TrianglePoints(TriangleTip::Right, moved, w, h);
    case gstTriangleUp:
        return TrianglePoints(TriangleTip::Up, moved, w, h);
    case gstTriangleDown:
        return TrianglePoints(TriangleTip::Down, moved, w, h);
    case gstStar:
    case gstPolyGon: {
        PolygonPoints star;
        StarPoints(star.points, { m_Vectors, m_InVectorPercent, m_StartingAngle }, rect.Left,
            rect.Top, w, h, offset.x(), offset.y());
        // StarPoints fills one point more than this; the extra closing point is left out of count.
        star.count = m_Vectors;
        return star;
    }
    default:
        // Other kinds give an empty outline with count 0.
        return {};
    }
}

std::optional<TManyShape::Family> TManyShape::familyOf(TGPShapeType shape)
{
    switch (shape) {
    case gstRectangle:
    case gstSquare:
        return Family::Rectangle;
    case gstRoundRect:
    case gstRoundSquare:
        return Family::RoundRect;
    case gstEllipse:
    case gstCircle:
        return Family::Ellipse;
    case gstDiamond:
        return Family::Diamond;
    case gstStar:
    case gstPolyGon:
        return Family::Star;
    case gstTriangleLeft:
    case gstTriangleRight:
    case gstTriangleUp:
    case gstTriangleDown:
        return Family::Triangle;
    }
    // Only a value outside the enum gets no family.
    return std::nullopt;
}

QRegion TManyShape::ShapeRegion() const
{
    const auto family = familyOf(m_Shape);
    return family ? regionOf(*family, CalcRects().ShapeRect) : QRegion();
}

QRegion TManyShape::ShadowRegion() const
{
    const auto family = familyOf(m_Shape);
    // With no shadow orientation the shadow region is empty even though the rectangle exists.
    if (!family || m_ShadowOrient == soNone)
        return {};
    return regionOf(*family, CalcRects().ShadowRect);
}

void TManyShape::paintEvent(QPaintEvent *)
{
    // Once aligned, a square kind is turned into its plain kind in the field itself. When
    // unaligned, a square kind wider than it is tall shrinks to a square, e.g. 80 by 40 becomes 40
    // by 40.
    if (m_Align != alNone)
        m_Shape = plainKind(m_Shape);
    else if (isSquareKind(m_Shape) && height() < width())
        resize(height(), height());
    const auto family = familyOf(m_Shape);
    // A shape with no family paints nothing.
    if (!family)
        return;
    QPainter painter(this);
    // pos() is handed to the canvas so clip regions in parent coordinates line up with the widget.
    ShapeCanvas canvas(painter, pos());
    switch (*family) {
    case Family::Rectangle:
        PaintRectangle(canvas);
        break;
    case Family::RoundRect:
        PaintRoundRect(canvas);
        break;
    case Family::Ellipse:
        PaintEllipse(canvas);
        break;
    case Family::Diamond:
        PaintDiamond(canvas);
        break;
    case Family::Star:
        PaintStar(canvas);
        break;
    case Family::Triangle:
        PaintTriangle(canvas);
        break;
    }
}

void TManyShape::PaintRectangle(ShapeCanvas &canvas)
{
    paintScheme(canvas, Family::Rectangle);
}

void TManyShape::PaintRoundRect(ShapeCanvas &canvas)
{
    paintScheme(canvas, Family::RoundRect);
}

void TManyShape::PaintEllipse(ShapeCanvas &canvas)
{
    paintScheme(canvas, Family::Ellipse);
}

void TManyShape::PaintDiamond(ShapeCanvas &canvas)
{
    paintScheme(canvas, Family::Diamond);
}

void TManyShape::PaintStar(ShapeCanvas &canvas)
{
    paintScheme(canvas, Family::Star);
}

void TManyShape::PaintTriangle(ShapeCanvas &canvas)
{
    paintScheme(canvas, Family::Triangle);
}

void TManyShape::paintScheme(ShapeCanvas &canvas, Family family)
{
    const ShapeRects rects = CalcRects();
    // The shadow goes first so the surface and outline cover any overlap.
    if (m_ShadowOrient != soNone)
        paintShadow(canvas, family, rects.ShadowRect);
    paintSurface(canvas, family, rects.ShapeRect);
    // The outline pass uses no brush and so leaves the surface fill in place.
    SetOutlineTools(canvas);
    // Keeps the gaps of a dashed outline unpainted whatever the brush was.
    if (family == Family::RoundRect)
        canvas.setTransparentBackground();
    drawShape(canvas, family, rects.ShapeRect);
}

void TManyShape::paintShadow(ShapeCanvas &canvas, Family family, const TRect &shadowRect)
{
    SetShadowTools(canvas);
    // A solid shadow draws the shape itself with the shadow brush and a 1-pixel black pen.
    if (m_ShadowFill == sfSolid) {
        drawShape(canvas, family, shadowRect);
        return;
    }
    // sf25Percent uses the quarter screen; any other non-solid fill uses the half screen.
    const bool quarter = m_ShadowFill == sf25Percent;
    // A rectangle's shadow is its rectangle, so its screen needs no clip.
    if (family == Family::Rectangle) {
        PatternFill(canvas, shadowRect, m_ShadowColor, quarter, nullptr);
        return;
    }
    // The clip keeps the AND screen inside the shadow's outline.
    const QRegion region = regionOf(family, shadowRect);
    PatternFill(canvas, shadowRect, m_ShadowColor, quarter, &region);
}

void TManyShape::paintSurface(ShapeCanvas &canvas, Family family, const TRect &shapeRect)
{
    switch (m_SurfaceType) {
    case stBrush50PercentOpaque:
    // Both percentage surfaces AND the back colour through a screen clipped to the shape, with no
    // fore pass.
    case stBrush25PercentOpaque: {
        const QRegion region = regionOf(family, shapeRect);
        PatternFill(
            canvas, shapeRect, m_BackColor, m_SurfaceType == stBrush25PercentOpaque, &region);
        break;
    }
    case stBrushTransparent:
        // No back fill here; only the fore brush and outline are drawn.
        paintForeground(canvas, family, shapeRect);
        break;
    case stBrushOpaque:
        // The back colour fills solid first, then the fore pattern is drawn on top.
        SetBackTools(canvas);
        drawShape(canvas, family, shapeRect);
        paintForeground(canvas, family, shapeRect);
        break;
    case stBrushImage:
    case stGradientFill:
        canvas.setBrushStyle(Qt::SolidPattern);
        // Tiles and bands cover the whole control; the clip limits them to the shape, and it is
        // removed afterwards so later passes are not cut.
        canvas.SelectClip(regionOf(family, shapeRect));
        if (m_SurfaceType == stBrushImage)
            TileImage(canvas);
        else
            GradientFill(canvas);
        canvas.RemoveClip();
        break;
    }
}

// The pass with the fore tools. An ellipse gets the fore brush over the whole control,
// clipped to the ellipse, so the brush's hatch is not cut by the ellipse's pen.
void TManyShape::paintForeground(ShapeCanvas &canvas, Family family, const TRect &shapeRect)
{
    SetForeTools(canvas);
    if (family == Family::Ellipse) {
        canvas.SelectClip(regionOf(family, shapeRect));
        // The rectangle spans the whole control, (0, 0) to (width, height).
        canvas.Rectangle({ 0, 0, width(), height() });
        canvas.RemoveClip();
        return;
    }
    // In transparent mode the round rectangle's background is also made transparent before it is
    // drawn.
    if (family == Family::RoundRect && m_SurfaceType == stBrushTransparent)
        canvas.setTransparentBackground();
    drawShape(canvas, family, shapeRect);
}

void TManyShape::drawShape(ShapeCanvas &canvas, Family family, const TRect &rect) const
{
    switch (family) {
    case Family::Rectangle:
        canvas.Rectangle(rect);
        break;
    case Family::RoundRect:
        // The corner is recomputed from the control's current size on each draw.
        canvas.RoundRect(rect, CornerSize());
        break;
    case Family::Ellipse:
        canvas.Ellipse(rect);
        break;
    case Family::Diamond:
    case Family::Star:
    case Family::Triangle: {
        // No offset here: drawing is in widget coordinates, unlike regionOf.
        const PolygonPoints outline = OutlinePoints(rect, {});
        canvas.Polygon(outline.points.data(), outline.count);
        break;
    }
    }
}

QRegion TManyShape::regionOf(Family family, const TRect &rect) const
{
    switch (family) {
    case Family::Rectangle:
        // Regions are shifted by pos() because SelectClip takes surface coordinates.
        return RectRegion(Shifted(rect, pos()));
    case Family::RoundRect:
        return RoundRectRegion(Shifted(rect, pos()), CornerSize());
    case Family::Ellipse:
        return EllipticRegion(Shifted(rect, pos()));
    case Family::Diamond:
    case Family::Star:
    case Family::Triangle:
        break;
    }
    // The outline is built with the pos() offset, matching the shifted rectangles above.
    const PolygonPoints outline = OutlinePoints(rect, pos());
    return PolygonRegion(outline.points.data(), outline.count);
}

QRgb TManyShape::rgb(TColor color) const
{
    // System colours are resolved against the widget's palette at each call.
    return ColorToRGB(color, palette());
}

void TManyShape::SetShadowTools(ShapeCanvas &canvas) const
{
    canvas.setBrush(rgb(m_ShadowColor), Qt::SolidPattern);
    // The shadow's pen is always 1-pixel solid black, whatever the outline settings are.
    canvas.setPen(rgb(clBlack), 1, Qt::SolidLine);
}

void TManyShape::SetBackTools(ShapeCanvas &canvas) const
{
    canvas.setBrush(rgb(m_BackColor), Qt::SolidPattern);
    canvas.setPen(rgb(m_OutlineColor), m_OutlineWidth, qtPenStyle(m_OutlineStyle));
}

void TManyShape::SetForeTools(ShapeCanvas &canvas) const
{
    canvas.setBrush(rgb(m_ForeColor), qtBrushStyle(m_Pattern));
    canvas.setPen(rgb(m_OutlineColor), m_OutlineWidth, qtPenStyle(m_OutlineStyle));
}

void TManyShape::SetOutlineTools(ShapeCanvas &canvas) const
{
    // Only the brush style is cleared; the brush colour stays set for later calls.
    canvas.setBrushStyle(Qt::NoBrush);
    canvas.setPen(rgb(m_OutlineColor), m_OutlineWidth, qtPenStyle(m_OutlineStyle));
}

void TManyShape::PatternFill(
    ShapeCanvas &canvas, const TRect &rect, TColor color, bool quarter, const QRegion *region) const
{
    // The clip is optional; without it the screen covers the whole rectangle.
    if (region)
        canvas.SelectClip(*region);
    canvas.PatternAnd(rect, rgb(color), quarter ? QuarterPattern : HalfPattern);
    if (region)
        canvas.RemoveClip();
}

// 256 bands from the start colour to the end colour over the whole control; the clip keeps
// them inside the shape.
void TManyShape::GradientFill(ShapeCanvas &canvas) const
{
    // gdUp and gdLeft start at the top or left with the back colour; any other direction starts
    // there with the gradient colour.
    const bool startsWithBack = m_FillDirection == gdUp || m_FillDirection == gdLeft;
    const QRgb start = rgb(startsWithBack ? m_BackColor : m_GradientToColor);
    const QRgb end = rgb(startsWithBack ? m_GradientToColor : m_BackColor);
    const bool across = m_FillDirection == gdLeft || m_FillDirection == gdRight;
    const int length = across ? width() : height();
    for (int i = 0; i < 256; ++i) {
        // Band edges are MulDiv-scaled. At length 512, band i spans 2i to 2i + 2. At length 100,
        // band 0 spans 0 to 0 and is empty, because MulDiv(1, 100, 256) rounds to 0.
        const int from = MulDiv(i, length, 256);
        const int to = MulDiv(i + 1, length, 256);
        const TRect band
            = across ? TRect { from, 0, to, height() } : TRect { 0, from, width(), to };
        auto step = [&](int shift) {
            const int first = channel(start, shift);
            // Band i lies i/255 of the way along each channel. From 255 to 0, band 128 gives 255 +
            // MulDiv(128, -255, 255) = 127, and band 255 reaches the end colour exactly.
            return std::clamp(first + MulDiv(i, channel(end, shift) - first, 255), 0, 255);
        };
        canvas.FillRect(band, qRgb(step(16), step(8), step(0)));
    }
}

void TManyShape::TileImage(ShapeCanvas &canvas) const
{
    const int w = m_Image->width();
    const int h = m_Image->height();
    // An empty bitmap draws nothing inside the clip.
    if (h <= 0 || w <= 0)
        return;
    // Tiles start at (0, 0) and step by the image's size; the last row and column may reach past
    // the control's edge.
    for (int y = 0; y < height(); y += h) {
        for (int x = 0; x < width(); x += w)
            canvas.CopyImage(QPoint(x, y), m_Image->image());
    }
}
