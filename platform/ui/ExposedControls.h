#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// What a screen reader is told of a control whose widget alone says too little: a picture that
// acts as a button, a switch whose state shows only in its picture, a window that is a
// notification.
struct Exposure
{
    struct Action
    {
        QString name; // as the bus names it: one of Qt's (press, toggle) or the program's own
        QString description; // what it does, in the program's words
        std::function<void()> run;
    };
    QAccessible::Role role = QAccessible::Client;
    QList<Action> actions;
    // For a control that is on or off: whether it is on now.
    std::function<bool()> checked;
    // For a control whose name follows a text that changes, such as a label's.
    std::function<QString()> name;
};

// From now on the screen-reader bus sees `control` as `exposure` says; its other names, its
// description, focus and place still come from the widget. The place is read from the widget's
// own geometry, which a moved window has at once, rather than from what the window system last
// reported.
void expose(QWidget *control, Exposure exposure);

// Tells the bus that the on/off state of an exposed control changed.
void tellCheckedChanged(QWidget *control);
