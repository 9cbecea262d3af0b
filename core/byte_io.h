/*
 * Stores and reads fixed-width unsigned integers at a byte offset, most significant byte first
 * (BE) or least significant first (LE), plus the ISO 9660 paired form that holds one value both
 * ways. None of them checks bounds: the caller must keep off plus the field width inside the
 * buffer.
 */
#pragma once
// Big- and little-endian values at named offsets of on-disc structures.

#include <cstddef>
#include <cstdint>

namespace lumivale {

// Only the low 16 bits of v are stored and higher bits are dropped, so 0x12345 writes 0x23, 0x45;
// PutBE24 likewise keeps only 24 bits.
inline void PutBE16(uint8_t* buf, size_t off, uint32_t v) {
    buf[off] = uint8_t(v >> 8);
    buf[off + 1] = uint8_t(v);
}
inline void PutBE24(uint8_t* buf, size_t off, uint32_t v) {
    buf[off] = uint8_t(v >> 16);
    buf[off + 1] = uint8_t(v >> 8);
    buf[off + 2] = uint8_t(v);
}
inline void PutBE32(uint8_t* buf, size_t off, uint32_t v) {
    buf[off] = uint8_t(v >> 24);
    buf[off + 1] = uint8_t(v >> 16);
    buf[off + 2] = uint8_t(v >> 8);
    buf[off + 3] = uint8_t(v);
}
inline void PutLE16(uint8_t* buf, size_t off, uint32_t v) {
    buf[off] = uint8_t(v);
    buf[off + 1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* buf, size_t off, uint32_t v) {
    buf[off] = uint8_t(v);
    buf[off + 1] = uint8_t(v >> 8);
    buf[off + 2] = uint8_t(v >> 16);
    buf[off + 3] = uint8_t(v >> 24);
}
// The low 32-bit half goes first, so all eight bytes run from least to most significant.
inline void PutLE64(uint8_t* buf, size_t off, uint64_t v) {
    PutLE32(buf, off, uint32_t(v));
    PutLE32(buf, off + 4, uint32_t(v >> 32));
}
// ISO 9660 both-byte-order fields: little-endian then big-endian.
inline void PutBoth16(uint8_t* buf, size_t off, uint32_t v) {
    PutLE16(buf, off, v);
    PutBE16(buf, off + 2, v);
}
// Takes eight bytes: off..off+3 little-endian, then off+4..off+7 big-endian; PutBoth16 takes four
// the same way.
inline void PutBoth32(uint8_t* buf, size_t off, uint32_t v) {
    PutLE32(buf, off, v);
    PutBE32(buf, off + 4, v);
}

inline uint32_t GetBE16(const uint8_t* buf, size_t off) {
    return uint32_t(buf[off]) << 8 | buf[off + 1];
}
inline uint32_t GetBE24(const uint8_t* buf, size_t off) {
    return uint32_t(buf[off]) << 16 | uint32_t(buf[off + 1]) << 8 | buf[off + 2];
}
// Each byte is widened to uint32_t before shifting; promoted to int, a top byte of 0x80 or more
// shifted by 24 would overflow.
inline uint32_t GetBE32(const uint8_t* buf, size_t off) {
    return uint32_t(buf[off]) << 24 | uint32_t(buf[off + 1]) << 16 | uint32_t(buf[off + 2]) << 8 |
           buf[off + 3];
}
inline uint32_t GetLE16(const uint8_t* buf, size_t off) {
    return uint32_t(buf[off]) | uint32_t(buf[off + 1]) << 8;
}
inline uint32_t GetLE32(const uint8_t* buf, size_t off) {
    return uint32_t(buf[off]) | uint32_t(buf[off + 1]) << 8 | uint32_t(buf[off + 2]) << 16 |
           uint32_t(buf[off + 3]) << 24;
}

}  // namespace lumivale
