#pragma once

#include "notify/ClickableLabel.h"

// A picture control that also tells its owner when the pointer comes onto it and when it
// leaves: the popup window's close button lights up with these.
class TMyImage : public ClickableLabel
{
    Q_OBJECT
public:
    using ClickableLabel::ClickableLabel;

Q_SIGNALS:
    void OnMouseover(QObject *Sender);
    void OnMouseOut(QObject *Sender);

protected:
    // The base handling runs first; presses and clicks raise neither signal.
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
