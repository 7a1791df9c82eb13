/*
 * Turns mouse presses on a label into two signals: MouseDown for every press, and Click only when
 * a left press is released over the control. When a line height is set, it also paints plain text
 * line by line at that fixed spacing instead of the font's own.
 */
#include "notify/ClickableLabel.h"

#include <QMouseEvent>
#include <QPainter>

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    Q_EMIT MouseDown(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // m_leftPressed pairs a release with a left press on this label, so a release whose press
    // began elsewhere emits no Click.
    if (event->button() != Qt::LeftButton || !m_leftPressed)
        return;
    m_leftPressed = false;
    event->accept();
    // A press dragged off the control before release is no click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void ClickableLabel::setLineHeight(int pixels)
{
    m_lineHeight = pixels;
    update();
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    if (m_lineHeight <= 0 || textFormat() != Qt::PlainText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const int ascent = fontMetrics().ascent();
    const QStringList lines = text().split(u'\n');
    // Each baseline sits one line height below the previous one: with a line height of 13 and an
    // ascent of 10, the third line (index 2) is drawn at y = 2 * 13 + 10 = 36.
    for (qsizetype line = 0; line < lines.size(); ++line)
        painter.drawText(QPoint(0, static_cast<int>(line) * m_lineHeight + ascent), lines[line]);
}
