#include "platform/heap_policy.h"

#include <malloc.h>

namespace lumivale {

void KeepLargeBlocksMapped() {
    // Setting the limit also turns off its raising.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace lumivale
