/*
 * Hands free heap pages back through malloc_trim, keeping no padding.
 */
#include "platform/session/FreedMemory.h"

#include <malloc.h>

void releaseFreedMemory()
{
    malloc_trim(0);
}
