#include "platform/heap_policy.h"

#include <malloc.h>

namespace lumivale {

void KeepLargeBlocksMapped() {
    // Setting the limit also turns off its raising.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace lumivale
