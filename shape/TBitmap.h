#pragma once

#include <QImage>
#include <QObject>

// The picture behind the shape control's Image property: an opaque bitmap that tells its owner
// whenever its content or size changes.
class TBitmap : public QObject
{
    Q_OBJECT

public:
    explicit TBitmap(QObject *parent = nullptr);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    // The pixels; a null image while either side is 0.
    const QImage &image() const { return m_image; }

    // Takes a copy of the picture (transparent parts become black, as in a 24-bit bitmap).
    void Assign(const QImage &picture);
    void setWidth(int width);
    void setHeight(int height);

Q_SIGNALS:
    void Changed();

private:
    void resizeTo(int width, int height);

    QImage m_image;
    int m_width = 0;
    int m_height = 0;
};
