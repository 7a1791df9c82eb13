// Renders the thirteen shapes, each with the six surfaces and the three shadow fills, into one
// PNG: tarvemo_shape_gallery [output.png]. Runs without a display (offscreen platform).

#include "shape/TManyShape.h"

#include <QApplication>
#include <QImage>
#include <QMetaEnum>
#include <QPainter>

#include <array>

namespace {

// The whole image is LabelWidth plus nine cells wide and HeaderHeight plus thirteen cells high:
// 118 + 9 × 96 = 982 by 22 + 13 × 72 = 958 pixels.
constexpr int CellWidth = 96;
constexpr int CellHeight = 72;
constexpr int LabelWidth = 118;
constexpr int HeaderHeight = 22;

// One gallery column: the title printed in the header and the surface and shadow settings every
// shape in that column gets.
struct Column
{
    const char *title;
    TManyShape::TSurfaceType surface;
    TManyShape::TShadowOrient shadow;
    TManyShape::TShadowFill shadowFill;
};

// The first six columns vary only the surface and have no shadow. The last three keep an opaque
// surface and pair a shadow orientation with each shadow fill.
constexpr std::array<Column, 9> Columns { {
    { "transparent", TManyShape::stBrushTransparent, TManyShape::soNone, TManyShape::sfSolid },
    { "opaque", TManyShape::stBrushOpaque, TManyShape::soNone, TManyShape::sfSolid },
    { "image", TManyShape::stBrushImage, TManyShape::soNone, TManyShape::sfSolid },
    { "gradient", TManyShape::stGradientFill, TManyShape::soNone, TManyShape::sfSolid },
    { "50 % screen", TManyShape::stBrush50PercentOpaque, TManyShape::soNone, TManyShape::sfSolid },
    { "25 % screen", TManyShape::stBrush25PercentOpaque, TManyShape::soNone, TManyShape::sfSolid },
    { "solid shadow", TManyShape::stBrushOpaque, TManyShape::soLowerRight, TManyShape::sfSolid },
    { "25 % shadow", TManyShape::stBrushOpaque, TManyShape::soUpperLeft, TManyShape::sf25Percent },
    { "50 % shadow", TManyShape::stBrushOpaque, TManyShape::soLowerLeft, TManyShape::sf50Percent },
} };

// A 12 × 12 checkerboard of 6-pixel squares. For example, pixel (7, 2) gives 7/6 + 2/6 = 1, which
// is odd, so it takes the second colour.
QImage tilePicture()
{
    QImage tile(12, 12, QImage::Format_RGB32);
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixel(x, y, (x / 6 + y / 6) % 2 == 0 ? qRgb(230, 120, 40) : qRgb(60, 140, 200));
    }
    return tile;
}

void placeShape(QWidget &surface, int row, int column, const QImage &tile)
{
    // The shape is a child of the surface, which owns and deletes it, so nothing here deletes it.
    auto *shape = new TManyShape(&surface);
    // Each shape is inset by 6 pixels on every side of its cell. Row 2, column 1 starts at (118 +
    // 96 + 6, 22 + 144 + 6) = (220, 172) and is 84 × 60.
    shape->setGeometry(LabelWidth + column * CellWidth + 6, HeaderHeight + row * CellHeight + 6,
        CellWidth - 12, CellHeight - 12);
    const Column &kind = Columns[static_cast<std::size_t>(column)];
    // This cast assumes the enum values run from 0 upward in declared order, matching the rows
    // counted from the same enum's keys.
    shape->setShape(static_cast<TManyShape::TGPShapeType>(row));
    shape->setSurfaceType(kind.surface);
    shape->setShadowOrient(kind.shadow);
    shape->setShadowFill(kind.shadowFill);
    shape->setShadowColor(RGBToColor(90, 90, 110));
    shape->setBackColor(
        kind.surface == TManyShape::stGradientFill ? clYellow : RGBToColor(120, 170, 250));
    shape->setGradientToColor(RGBToColor(30, 40, 160));
    shape->setForeColor(RGBToColor(200, 40, 40));
    shape->setPattern(kind.surface == TManyShape::stBrushTransparent ? TManyShape::bsDiagCross
                                                                     : TManyShape::bsClear);
    // setImage copies the picture, so one tile serves every shape, and only the image column shows
    // it.
    shape->setImage(&tile);
    if (row == TManyShape::gstPolyGon) { // a regular hexagon rather than a second star
        shape->setVectors(6);
        shape->setInVectorPercent(0);
    }
}

void drawLabels(QImage &image)
{
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    for (std::size_t column = 0; column < Columns.size(); ++column) {
        const QRect box(
            LabelWidth + static_cast<int>(column) * CellWidth, 0, CellWidth, HeaderHeight);
        painter.drawText(box, Qt::AlignCenter, QString::fromLatin1(Columns[column].title));
    }
    const QMetaEnum shapes = QMetaEnum::fromType<TManyShape::TGPShapeType>();
    // The labels come from the enum's keys, so a kind added to the enum gets a labelled row here
    // and a row in main.
    for (int row = 0; row < shapes.keyCount(); ++row) {
        const QRect box(4, HeaderHeight + row * CellHeight, LabelWidth - 4, CellHeight);
        painter.drawText(
            box, Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(shapes.key(row)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set only when none was chosen. It has to be set before
    // QApplication is constructed, because the platform is picked then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shapes.png");

    const int rows = QMetaEnum::fromType<TManyShape::TGPShapeType>().keyCount();
    QWidget surface;
    surface.setAutoFillBackground(true);
    surface.setPalette(QPalette(Qt::white));
    surface.resize(LabelWidth + static_cast<int>(Columns.size()) * CellWidth,
        HeaderHeight + rows * CellHeight);
    const QImage tile = tilePicture();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < static_cast<int>(Columns.size()); ++column)
            placeShape(surface, row, column, tile);
    }

    // render paints the surface together with its child shapes. The labels are drawn afterwards,
    // so they lie on top.
    QImage image(surface.size(), QImage::Format_RGB32);
    surface.render(&image);
    drawLabels(image);
    // The exit status is 0 when the PNG is written and 1 when saving fails.
    return image.save(output, "PNG") ? 0 : 1;
}
