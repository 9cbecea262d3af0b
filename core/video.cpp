/*
 * Decides how many waiting coded bytes one read copies into a pack.
 */
#include "core/video.h"

namespace lumivale {

int CodedCopyLength(int waiting, int maxBytes) {
    if (waiting <= 0 || maxBytes <= 0) return 0;
    if (waiting > maxBytes) return maxBytes;
    // With room for 2000, 1990 waiting copy 1984, leaving 16 bytes free.
    if (waiting >= maxBytes - 16) return maxBytes - 16 > 0 ? maxBytes - 16 : 0;
    return waiting;
}

}  // namespace lumivale
