#pragma once
// The one way the system allocates aligned memory (picture planes,
// coefficient blocks, queues): 128-byte alignment, owned by a unique_ptr.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace lumivale {

inline constexpr size_t kBufferAlignment = 128;

struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using AlignedPtr = std::unique_ptr<T[], AlignedFree>;

// Allocates `count` elements of T, zero-filled, aligned to 128 bytes.
template <typename T>
AlignedPtr<T> AllocAligned(size_t count) {
    size_t bytes = count * sizeof(T);
    bytes = (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    if (bytes == 0) bytes = kBufferAlignment;
    void* p = std::aligned_alloc(kBufferAlignment, bytes);
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return AlignedPtr<T>(static_cast<T*>(p));
}

}  // namespace lumivale
