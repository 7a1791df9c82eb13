/*
 * Passes pointer entry and exit to the base label, then signals each.
 */
#include "notify/TMyImage.h"

void TMyImage::enterEvent(QEnterEvent *event)
{
    ClickableLabel::enterEvent(event);
    Q_EMIT OnMouseover(this);
}

void TMyImage::leaveEvent(QEvent *event)
{
    ClickableLabel::leaveEvent(event);
    Q_EMIT OnMouseOut(this);
}
