#include "platform/heap_policy.h"

#include <malloc.h>

namespace lumivale {

void KeepLargeBlocksMapped() {
    // Setting the limit also turns off its raising, and with it the raising
    // of the size from which the heap gives free memory at its top back to
    // the system. That size is set here as the C library would set it, at
    // twice the limit: left at its 128 KiB start, every DV packet freed at
    // the top of the heap went back, and the next one came as fresh pages
    // (5 000 page faults and a tenth of the processor time of a 30 s DV
    // build).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 2 << 20);
}

}  // namespace lumivale
