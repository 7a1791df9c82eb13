/*
 * Defines the system logging category; only warnings and above show by default.
 */
#include "platform/SystemLog.h"

Q_LOGGING_CATEGORY(lcSystem, "tarvemo.system", QtWarningMsg)
