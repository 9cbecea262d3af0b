#pragma once
// The one way the system allocates aligned memory (picture planes,
// coefficient blocks, queues): 128-byte alignment, owned by a unique_ptr.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace lumivale {

inline constexpr size_t kBufferAlignment = 128;

// The block comes from calloc, which hands large blocks over as fresh pages
// of zeros without writing them: a queue or a picture nobody fills yet costs
// no page faults (on a virtual machine each costs microseconds, and a build
// opens a source's 10 MB of queues twice before its first picture). The
// pointer calloc gave sits just below the aligned block, for the free.
struct AlignedFree {
    void operator()(void* p) const {
        if (p) std::free(static_cast<void**>(p)[-1]);
    }
};

template <typename T>
using AlignedPtr = std::unique_ptr<T[], AlignedFree>;

// Allocates `count` elements of T, zero-filled, aligned to 128 bytes.
template <typename T>
AlignedPtr<T> AllocAligned(size_t count) {
    size_t bytes = count * sizeof(T);
    bytes = (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    if (bytes == 0) bytes = kBufferAlignment;
    void* raw = std::calloc(1, bytes + kBufferAlignment + sizeof(void*));
    if (!raw) throw std::bad_alloc();
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + kBufferAlignment - 1) &
                         ~uintptr_t(kBufferAlignment - 1);
    void* p = reinterpret_cast<void*>(at);
    static_cast<void**>(p)[-1] = raw;
    return AlignedPtr<T>(static_cast<T*>(p));
}

}  // namespace lumivale
