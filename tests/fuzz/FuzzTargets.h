#pragma once

#include <QByteArrayView>
#include <QString>

// The checks run on every fuzz input, shared by the libFuzzer programs and the corpus replay test.
// Each takes one input and returns an empty text when every property held, else what broke.
namespace fuzz {

// Input: a small preamble (repetition, segment sizes, which reads to make) then the server's
// bytes. The bytes are fed to a reply reader in those segments and, separately, in one piece;
// both readers must read the same units and end the same way, with memory bounded.
QString replyReader(QByteArrayView input);

// Input: a raw message header. The holder's three fields must be harmless one-line text and
// the same when the header is read twice.
QString headerHolder(QByteArrayView input);

// Input: the per-user settings file. Reading "02" to "23" through the store warns exactly for
// the entries that are not strings and never for the others.
QString settingsFile(QByteArrayView input);

} // namespace fuzz
