#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Runs one check on one libFuzzer input and aborts with its text when a property broke, so
// that libFuzzer keeps the input as a crash.
int runOrAbort(QString (*check)(QByteArrayView), const uint8_t *data, size_t size);

} // namespace fuzz
