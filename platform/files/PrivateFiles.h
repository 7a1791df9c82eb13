#pragma once

#include <QByteArray>
#include <QString>

// The program's own folder for per-user data ($XDG_DATA_HOME/Molvane/Tarvemo), where the
// password key and what the program learnt of servers are kept.
QString privateDataFolder();

// Writes a file that only its owner may read, in a folder that only its owner may enter (made
// when missing); the file is replaced whole or not at all.
bool writePrivateFile(const QString &path, const QByteArray &content);
