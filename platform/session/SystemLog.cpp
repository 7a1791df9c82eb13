/*
 * Defines lcSystem, showing only warnings and worse by default.
 */
#include "platform/session/SystemLog.h"

Q_LOGGING_CATEGORY(lcSystem, "tarvemo.system", QtWarningMsg)
