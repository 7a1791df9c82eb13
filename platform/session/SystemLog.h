#pragma once

#include <QLoggingCategory>

// What the desktop's system services tell the program: sleep, wake-up and network state.
Q_DECLARE_LOGGING_CATEGORY(lcSystem)
