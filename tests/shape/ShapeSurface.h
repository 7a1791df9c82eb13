#pragma once

#include "shape/TManyShape.h"

#include <QImage>
#include <QPalette>
#include <QWidget>

// A plain surface of one colour for shape controls to paint on, and what it looks like.
class ShapeSurface
{
public:
    explicit ShapeSurface(QSize size = QSize(200, 120), QColor color = Qt::white)
    {
        m_parent.setAutoFillBackground(true);
        m_parent.setPalette(QPalette(color));
        m_parent.resize(size);
    }

    QWidget &widget() { return m_parent; }

    // A shape of the given size at the given place; owned by the surface.
    TManyShape &addShape(QRect geometry)
    {
        auto *shape = new TManyShape(&m_parent);
        shape->setGeometry(geometry);
        return *shape;
    }

    QImage render()
    {
        QImage image(m_parent.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        m_parent.render(&image);
        return image;
    }

private:
    QWidget m_parent;
};
