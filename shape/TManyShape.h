/*
 * Declares a QWidget that paints one shape, picked from thirteen kinds grouped into six private
 * families, with a shadow, a surface fill and an outline. Each look-related setting is a
 * Q_PROPERTY backed by a plain field, read inline and written through a setter, so both code and
 * the meta-object system reach it. On paint, the kind's family selects one Paint* method. Those
 * methods share paintScheme, which loads pen and brush on a ShapeCanvas through the Set*Tools
 * methods and fills the surface with the PatternFill, GradientFill and TileImage helpers.
 * CalcRects, OutlinePoints and the two region queries give the same geometry outside painting, and
 * the align setting ties the control's size to its parent.
 */
#pragma once

#include "shape/ShapeGeometry.h"
#include "shape/TBitmap.h"
#include "shape/TColor.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

// Only a forward declaration: every use of ShapeCanvas below is by reference, so this header does
// not need its definition.
class ShapeCanvas;

// A control without a background of its own that paints one filled, outlined and optionally
// shadowed shape on its parent's surface: rectangles, rounded rectangles, ellipses, a diamond,
// stars and polygons, and triangles, with a transparent, opaque, tiled, gradient or screened
// surface. The notification popup's rounded panel is one of these.
class TManyShape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(TColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(TFillDirection FillDirection READ FillDirection WRITE setFillDirection)
    Q_PROPERTY(TColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(TColor GradientToColor READ GradientToColor WRITE setGradientToColor)
    Q_PROPERTY(int InVectorPercent READ InVectorPercent WRITE setInVectorPercent)
    Q_PROPERTY(TColor OutlineColor READ OutlineColor WRITE setOutlineColor)
    Q_PROPERTY(TPenStyle OutlineStyle READ OutlineStyle WRITE setOutlineStyle)
    Q_PROPERTY(int OutlineWidth READ OutlineWidth WRITE setOutlineWidth)
    Q_PROPERTY(TBrushStyle Pattern READ Pattern WRITE setPattern)
    Q_PROPERTY(int RoundPerc READ RoundPerc WRITE setRoundPerc)
    Q_PROPERTY(TColor ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(int ShadowDepth READ ShadowDepth WRITE setShadowDepth)
    Q_PROPERTY(TShadowOrient ShadowOrient READ ShadowOrient WRITE setShadowOrient)
    Q_PROPERTY(TShadowFill ShadowFill READ ShadowFill WRITE setShadowFill)
    Q_PROPERTY(TGPShapeType Shape READ Shape WRITE setShape)
    Q_PROPERTY(int StartingAngle READ StartingAngle WRITE setStartingAngle)
    Q_PROPERTY(TSurfaceType SurfaceType READ SurfaceType WRITE setSurfaceType)
    Q_PROPERTY(int Vectors READ Vectors WRITE setVectors)
    Q_PROPERTY(TAlign Align READ Align WRITE setAlign)

public:
    // The order of these values is relied on elsewhere: the gallery casts plain row numbers to
    // this type and sizes its grid from the key count.
    enum TGPShapeType : std::uint8_t {
        gstRectangle,
        gstSquare,
        gstRoundRect,
        gstRoundSquare,
        gstEllipse,
        gstCircle,
        gstDiamond,
        gstStar,
        gstPolyGon,
        gstTriangleLeft,
        gstTriangleRight,
        gstTriangleUp,
        gstTriangleDown
    };
    // Registering the enum lets QMetaEnum::fromType list its keys by name, and lets the Shape
    // property carry it; the gallery uses the key names as row labels.
    Q_ENUM(TGPShapeType)
    enum TSurfaceType : std::uint8_t {
        stBrushTransparent,
        stBrushOpaque,
        stBrushImage,
        stGradientFill,
        stBrush50PercentOpaque,
        stBrush25PercentOpaque
    };
    Q_ENUM(TSurfaceType)
    enum TShadowOrient : std::uint8_t {
        soNone,
        soLowerRight,
        soUpperRight,
        soUpperLeft,
        soLowerLeft
    };
    Q_ENUM(TShadowOrient)
    enum TShadowFill : std::uint8_t { sfSolid, sf25Percent, sf50Percent };
    Q_ENUM(TShadowFill)
    enum TFillDirection : std::uint8_t { gdUp, gdDown, gdLeft, gdRight };
    Q_ENUM(TFillDirection)
    enum TPenStyle : std::uint8_t {
        psSolid,
        psDash,
        psDot,
        psDashDot,
        psDashDotDot,
        psClear,
        psInsideFrame
    };
    Q_ENUM(TPenStyle)
    enum TBrushStyle : std::uint8_t {
        bsSolid,
        bsClear,
        bsHorizontal,
        bsVertical,
        bsFDiagonal,
        bsBDiagonal,
        bsCross,
        bsDiagCross
    };
    Q_ENUM(TBrushStyle)
    enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
    Q_ENUM(TAlign)

    explicit TManyShape(QWidget *parent = nullptr);
    ~TManyShape() override;

    // The getters return copies of the fields and run no other code, so reading a property never
    // repaints or recomputes anything.
    TColor BackColor() const { return m_BackColor; }
    TFillDirection FillDirection() const { return m_FillDirection; }
    TColor ForeColor() const { return m_ForeColor; }
    TColor GradientToColor() const { return m_GradientToColor; }
    // The owned bitmap; it stays owned by the control.
    TBitmap *Image() const { return m_Image.get(); }
    int InVectorPercent() const { return m_InVectorPercent; }
    TColor OutlineColor() const { return m_OutlineColor; }
    TPenStyle OutlineStyle() const { return m_OutlineStyle; }
    int OutlineWidth() const { return m_OutlineWidth; }
    TBrushStyle Pattern() const { return m_Pattern; }
    int RoundPerc() const { return m_RoundPerc; }
    TColor ShadowColor() const { return m_ShadowColor; }
    int ShadowDepth() const { return m_ShadowDepth; }
    TShadowOrient ShadowOrient() const { return m_ShadowOrient; }
    TGPShapeType Shape() const { return m_Shape; }
    int StartingAngle() const { return m_StartingAngle; }
    TSurfaceType SurfaceType() const { return m_SurfaceType; }
    int Vectors() const { return m_Vectors; }
    TShadowFill ShadowFill() const { return m_ShadowFill; }
    TAlign Align() const { return m_Align; }

    void setBackColor(TColor value);
    void setFillDirection(TFillDirection value);
    void setForeColor(TColor value);
    void setGradientToColor(TColor value);
    // Copies the picture into the owned bitmap; nullptr empties it.
    void setImage(const QImage *picture);
    void setInVectorPercent(int value);
    void setOutlineColor(TColor value);
    void setOutlineStyle(TPenStyle value);
    void setOutlineWidth(int value);
    void setPattern(TBrushStyle value);
    void setRoundPerc(int value);
    void setShadowColor(TColor value);
    void setShadowDepth(int value);
    void setShadowOrient(TShadowOrient value);
    void setShape(TGPShapeType value);
    void setStartingAngle(int value);
    void setSurfaceType(TSurfaceType value);
    void setVectors(int value);
    void setShadowFill(TShadowFill value);
    // Aligned controls follow their parent's size: a whole side, or the whole parent.
    void setAlign(TAlign value);

    // Geometry of the next paint, for the painters and for anyone who needs the numbers.
    ShapeRects CalcRects() const;
    int CornerSize() const;
    // The outline of a polygon kind on a rectangle, every point moved by offset.
    PolygonPoints OutlinePoints(const TRect &rect, QPoint offset) const;
    // Clip regions of the shape and of its shadow, in the parent's coordinates.
    QRegion ShapeRegion() const;
    QRegion ShadowRegion() const;

Q_SIGNALS:
    // Both signals use Qt's own mouse types, so a connected slot gets the button, the modifiers
    // and the position.
    void Click();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    // The paint entry point: normalises the square kinds, then runs the family's painter.
    void paintEvent(QPaintEvent *event) override;
    // eventFilter lets the control see events sent to another object; watchParent and
    // m_watchedParent are the state that goes with it.
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Six families cover the thirteen kinds, so one painter serves several kinds that differ only
    // in their proportions.
    enum class Family : std::uint8_t { Rectangle, RoundRect, Ellipse, Diamond, Star, Triangle };

    // The result is an optional: a kind that maps to no family gives an empty value, and each
    // caller has to handle that case.
    static std::optional<Family> familyOf(TGPShapeType shape);
    void ImageChanged();
    void applyAlign();
    void watchParent();

    void PaintRectangle(ShapeCanvas &canvas);
    void PaintRoundRect(ShapeCanvas &canvas);
    void PaintEllipse(ShapeCanvas &canvas);
    void PaintDiamond(ShapeCanvas &canvas);
    void PaintStar(ShapeCanvas &canvas);
    void PaintTriangle(ShapeCanvas &canvas);

    // Shadow, surface, outline: the steps every painter shares.
    void paintScheme(ShapeCanvas &canvas, Family family);
    void paintShadow(ShapeCanvas &canvas, Family family, const TRect &shadowRect);
    void paintSurface(ShapeCanvas &canvas, Family family, const TRect &shapeRect);
    void paintForeground(ShapeCanvas &canvas, Family family, const TRect &shapeRect);
    // drawShape and regionOf take the same family and rectangle. The outline that is drawn and the
    // clip region are therefore built from the same inputs.
    void drawShape(ShapeCanvas &canvas, Family family, const TRect &rect) const;
    QRegion regionOf(Family family, const TRect &rect) const;

    // These four are const: they only load pens and brushes onto the canvas from the properties
    // and change no member.
    void SetShadowTools(ShapeCanvas &canvas) const;
    void SetBackTools(ShapeCanvas &canvas) const;
    void SetForeTools(ShapeCanvas &canvas) const;
    void SetOutlineTools(ShapeCanvas &canvas) const;
    // Converts a TColor to the QRgb value that QImage and QPainter work with.
    QRgb rgb(TColor color) const;

    void PatternFill(ShapeCanvas &canvas, const TRect &rect, TColor color, bool quarter,
        const QRegion *region) const;
    void GradientFill(ShapeCanvas &canvas) const;
    void TileImage(ShapeCanvas &canvas) const;

    // Fields in the order and widths the properties are stored in.
    TColor m_BackColor = clWhite;
    TFillDirection m_FillDirection = gdUp;
    TColor m_ForeColor = clBlack;
    TColor m_GradientToColor = clBlack;
    // The control owns its bitmap through this pointer. Image() hands out the raw pointer without
    // giving up ownership.
    std::unique_ptr<TBitmap> m_Image;
    // The defaults of 10 vectors at 50 percent give a star. The gallery's 6 vectors at 0 percent
    // give a regular hexagon instead.
    std::int32_t m_InVectorPercent = 50;
    TColor m_OutlineColor = clBlack;
    TPenStyle m_OutlineStyle = psSolid;
    std::int32_t m_OutlineWidth = 1;
    // bsClear by default; the gallery switches to bsDiagCross only for its transparent column.
    TBrushStyle m_Pattern = bsClear;
    std::int32_t m_RoundPerc = 25;
    TColor m_ShadowColor = clBlack;
    // ShadowDepth has an effect only once m_ShadowOrient is changed from soNone.
    std::int32_t m_ShadowDepth = 5;
    TShadowOrient m_ShadowOrient = soNone;
    TGPShapeType m_Shape = gstRectangle;
    std::int32_t m_StartingAngle = 90;
    TSurfaceType m_SurfaceType = stBrushOpaque;
    std::int32_t m_Vectors = 10;
    TShadowFill m_ShadowFill = sfSolid;

    // These three sit outside the stored block: they are runtime state, not stored properties.
    TAlign m_Align = alNone;
    // A QPointer becomes null when the widget it tracks is destroyed, so the watched parent is
    // never read after it has gone.
    QPointer<QWidget> m_watchedParent;
    bool m_leftPressed = false;
};
