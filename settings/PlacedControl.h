#pragma once

#include <QRect>
#include <QWidget>

// A control of the settings windows, made where the designer placed it and under its designer
// name.
template <typename T> T *place(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}
