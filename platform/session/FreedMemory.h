#pragma once

// Hands the free pages of the heap back to the system. A check frees most of what it allocated
// (replies, headers, the notice's layout), but the C library keeps freed pages in the middle of
// the heap mapped; until the next check nothing needs them.
void releaseFreedMemory();
