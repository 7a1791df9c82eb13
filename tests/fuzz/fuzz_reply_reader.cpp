/*
 * Hands each libFuzzer input to fuzz::runOrAbort with the replyReader target.
 */
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::runOrAbort(fuzz::replyReader, data, size);
}
