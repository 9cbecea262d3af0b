#pragma once
// Writes bit fields MSB first into a growing byte buffer. Each encoder owns
// one, so several encoders can run in one process.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace lumivale {

class CBitWriter {
public:
    // The bytes are not cleared: a byte is always written before it is read,
    // and the pages of a large buffer stay untouched until the stream reaches
    // them.
    explicit CBitWriter(size_t initialBytes = 4096000)
        : buf_(std::make_unique_for_overwrite<uint8_t[]>(initialBytes)), size_(initialBytes) {}

    // Starts again at the beginning of the buffer (the coded bytes of the
    // previous group are no longer needed).
    void Reset() {
        pos_ = 0;
        acc_ = 0;
        bits_ = 0;
    }

    // n <= 32, value < 2^n.
    void Put(uint32_t value, int n) {
        acc_ = (acc_ << n) | value;
        bits_ += n;
        if (bits_ >= 32) {
            bits_ -= 32;
            StoreWord(uint32_t(acc_ >> bits_));
        }
    }
    void PutBit(uint32_t b) { Put(b, 1); }

    // Zero bits up to the next byte boundary.
    void AlignToByte() {
        if (bits_ & 7) Put(0, 8 - (bits_ & 7));
    }
    void StartCode(uint32_t code) {
        AlignToByte();
        Put(code, 32);
    }

    // Bits written since Reset.
    uint64_t BitCount() const { return uint64_t(pos_) * 8 + uint64_t(bits_); }
    // Byte position of the next whole byte (after AlignToByte, where the next
    // field begins).
    size_t BytePosition() const { return pos_ + size_t(bits_ / 8); }

    // Pads the open bits with zeros and returns the number of bytes that hold
    // stream bits; the bytes stay valid until the next Put after Reset.
    size_t Flush() {
        AlignToByte();
        while (bits_ > 0) {
            bits_ -= 8;
            Reserve(1);
            buf_[pos_++] = uint8_t(acc_ >> bits_);
        }
        acc_ = 0;
        return pos_;
    }

    // The writer's state in local variables, for hot loops: the compiler
    // cannot keep members in registers across the byte stores, which may
    // alias them. Open reserves room for `maxBytes`; write with Put(state,
    // ...) only that many bytes' worth, then Close. The bits are kept at the
    // top of the accumulator and every Put stores eight bytes and moves on
    // by the whole bytes it completed: no branch on whether a word is full.
    struct Open {
        uint64_t acc;  // pending bits, most significant first
        int bits;      // how many (fewer than 32 after Open, 8 after a Put)
        uint8_t* p;
    };
    Open OpenFor(size_t maxBytes) {
        Reserve(maxBytes + 16);
        return {bits_ ? acc_ << (64 - bits_) : 0, bits_, buf_.get() + pos_};
    }
    void Close(const Open& o) {
        acc_ = o.bits ? o.acc >> (64 - o.bits) : 0;
        bits_ = o.bits;
        pos_ = size_t(o.p - buf_.get());
    }
    // 1 <= n <= 32, value < 2^n.
    static void Put(Open& o, uint32_t value, int n) {
        o.acc |= uint64_t(value) << (64 - o.bits - n);
        o.bits += n;
        const uint64_t be = __builtin_bswap64(o.acc);
        std::memcpy(o.p, &be, 8);
        const int whole = o.bits & ~7;
        o.p += whole >> 3;
        o.acc = whole == 64 ? 0 : o.acc << whole;
        o.bits -= whole;
    }

    // Drops everything written after `bytePosition`, a byte position the
    // writer was aligned at (BytePosition() then).
    void RewindTo(size_t bytePosition) {
        Flush();
        pos_ = std::min(pos_, bytePosition);
    }
    const uint8_t* Data() const { return buf_.get(); }
    size_t Capacity() const { return size_; }

    // Appends whole bytes of another writer's flushed output (the writer
    // itself must be byte aligned).
    void AppendBytes(const uint8_t* p, size_t n) {
        Flush();
        Reserve(n);
        std::memcpy(buf_.get() + pos_, p, n);
        pos_ += n;
    }

private:
    void Reserve(size_t n) {
        // Never overwrite coded bytes: the buffer grows instead.
        if (pos_ + n <= size_) return;
        const size_t size = std::max(size_ * 2, pos_ + n + 65536);
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(size);
        std::memcpy(grown.get(), buf_.get(), pos_);
        buf_ = std::move(grown);
        size_ = size;
    }
    void StoreWord(uint32_t w) {
        Reserve(4);
        uint8_t* p = buf_.get() + pos_;
        p[0] = uint8_t(w >> 24);
        p[1] = uint8_t(w >> 16);
        p[2] = uint8_t(w >> 8);
        p[3] = uint8_t(w);
        pos_ += 4;
    }

    std::unique_ptr<uint8_t[]> buf_;
    size_t size_ = 0;
    size_t pos_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

}  // namespace lumivale
