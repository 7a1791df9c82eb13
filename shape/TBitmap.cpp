/*
 * Keeps an RGB32 copy of a picture together with its own width and height. Assign and the size
 * setters each replace the image and emit Changed, and a resize rebuilds the pixels on a white
 * canvas.
 */
#include "shape/TBitmap.h"

#include <QPainter>

#include <algorithm>

TBitmap::TBitmap(QObject *parent)
    : QObject(parent)
{ }

void TBitmap::Assign(const QImage &picture)
{
    // A null picture clears the bitmap to 0 by 0.
    m_image = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    m_width = m_image.width();
    m_height = m_image.height();
    Q_EMIT Changed();
}

void TBitmap::setWidth(int width)
{
    // Setting the current size does nothing and emits no signal.
    if (width != m_width)
        resizeTo(width, m_height);
}

void TBitmap::setHeight(int height)
{
    if (height != m_height)
        resizeTo(m_width, height);
}

// Keeps the pixels that still fit; new parts are white, as a freshly grown bitmap is.
void TBitmap::resizeTo(int width, int height)
{
    // Negative sizes become 0, and a zero side leaves a null image.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (isEmpty()) {
        m_image = QImage();
    } else {
        QImage grown(m_width, m_height, QImage::Format_RGB32);
        grown.fill(Qt::white);
        if (!m_image.isNull()) {
            QPainter painter(&grown);
            // The old pixels land at the origin; anything beyond the new size is cut off.
            painter.drawImage(0, 0, m_image);
        }
        m_image = grown;
    }
    Q_EMIT Changed();
}
