#pragma once
// Clocks shared by every source and the multiplexer.

#include <cstdint>

namespace lumivale {

// Presentation and decoding times are 90 kHz ticks from the start of a title.
inline constexpr uint32_t kClock90k = 90000;
// Returned by a source's time-stamp operations once it has no more data
// (eight hours at 90 kHz).
inline constexpr uint32_t kEndOfStream = 2592000000u;
// Platform media times are counted in 100 ns units.
inline constexpr int64_t kMediaUnitsPerSecond = 10000000;
// 2048 bytes: a pack, an IFO table unit, an image sector.
inline constexpr int kSectorSize = 2048;

// 100 ns units to 90 kHz ticks.
inline constexpr int64_t MediaTimeTo90k(int64_t units) { return units * 9 / 1000; }

}  // namespace lumivale
