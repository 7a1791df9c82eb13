#pragma once

#include <functional>

class QAccessibleEvent;

// Keeps what is typed into a masked field off the accessibility bus. Qt puts every character
// typed into a password field, in clear, into the text-change events it sends there, where any
// program on the bus reads them and screen readers speak them; through the mask those events
// carry one "*" for each character instead, as the field shows it. Other events pass as they
// are.
class PasswordEventMask
{
public:
    using Delivery = std::function<void(QAccessibleEvent *)>;
    explicit PasswordEventMask(Delivery deliver);

    void handle(QAccessibleEvent *event) const;

private:
    Delivery m_deliver;
};

// Puts the mask between the program's widgets and the bus; installing it again changes nothing.
void maskPasswordEvents();
