#pragma once
// The abstract video source: hands out coded MPEG-2 video bytes with the time
// stamps of the pictures they belong to. Never raw pictures.

#include <cstdint>

#include "core/media_time.h"

namespace lumivale {

class CDVDParams;

// How many of `waiting` coded bytes a ReadCoded call copies into a pack with
// room for `maxBytes`. It never leaves a 1..16 byte gap that no padding packet
// could fill: from maxBytes - 16 up to maxBytes waiting, maxBytes - 16 go.
int CodedCopyLength(int waiting, int maxBytes);

class CVideo {
public:
    virtual ~CVideo() = default;

    virtual int SetFlip(int /*flip*/) { return 0; }
    virtual int SetWide(int /*wide*/) { return 0; }
    // Non-zero when every coded byte produced so far has been handed out.
    virtual int IsGroupDrained() = 0;
    // Time stamps of the picture the next unread byte belongs to, or
    // kEndOfStream once the source is exhausted.
    virtual uint32_t NextPts() = 0;
    virtual uint32_t NextDts() = 0;
    // The time stamp of the last picture handed out, once the source is
    // exhausted (several pictures may end in the last bytes read);
    // kEndOfStream when the source cannot tell.
    virtual uint32_t LastPts() { return kEndOfStream; }
    // Configures the encoder from the build record; non-zero on success.
    virtual int Open(const CDVDParams& params) = 0;
    // 0 for width 720, 1 for 704, else 2 (3 for the half-height formats).
    virtual int ResolutionClass() = 0;
    virtual int FramesPerSecond() = 0;
    virtual int IsWide() = 0;
    // Copies coded video into dest under the CodedCopyLength rule, coding the
    // next group of pictures first when nothing is waiting. 0 at the end.
    virtual int ReadCoded(uint8_t* dest, int maxBytes) = 0;
    // Prepares the encoder and its picture supplier; non-zero on success.
    virtual int Start() = 0;
};

}  // namespace lumivale
