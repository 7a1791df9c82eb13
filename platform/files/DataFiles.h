#pragma once

#include <QString>

// Finds a file shipped with the program: next to the executable, then in the installed data
// folder (../share/tarvemo). Empty when it is nowhere.
QString findDataFile(const QString &name);
