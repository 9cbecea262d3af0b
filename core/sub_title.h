#pragma once
// The abstract subtitle track: hands out DVD subpicture units, one per cue,
// with the 90 kHz time at which each one starts. The multiplexer schedules
// the units from NextUnitTime and writes them as subpicture packets.

#include <cstdint>
#include <string>

#include "core/media_time.h"

namespace lumivale {

// The buffer a caller hands to GetNextUnit is at least this large.
inline constexpr int kSubpictureUnitCapacity = 64000;

class CSubTitle {
public:
    virtual ~CSubTitle() = default;

    // Opens a subtitle file; ntsc non-zero for 480-line output; offset (90 kHz
    // ticks) is added to every reported start time. Non-zero on success.
    virtual int Open(const std::string& path, int ntsc, uint32_t offset) = 0;
    // Writes the next encoded subpicture unit into out (room for maxBytes)
    // and moves on to the following cue. Returns the unit's size, 0 on failure.
    virtual int GetNextUnit(uint8_t* out, int maxBytes) = 0;
    // Start time of the next unit plus the offset; kEndOfStream plus the
    // offset once the track is exhausted.
    virtual uint32_t NextUnitTime() = 0;
    // The same value, for callers that only look ahead.
    virtual uint32_t NextCueTime() { return NextUnitTime(); }
    // A track with its own colours fills 16 entries of 0x00YYCrCb and returns
    // non-zero; 0 keeps the title's default palette.
    virtual int GetPalette(uint32_t* /*entries16*/) { return 0; }
};

}  // namespace lumivale
