#pragma once

#include <QLabel>

// A label or picture that reports mouse presses and clicks, as the popup window's title, text
// and pictures do: a click is a left press and release on the control.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Draws each line of the plain text this many pixels below the previous one, whatever the
    // font's own spacing; 0 leaves the spacing to the font.
    void setLineHeight(int pixels);

Q_SIGNALS:
    void Click();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_leftPressed = false;
    int m_lineHeight = 0;
};
