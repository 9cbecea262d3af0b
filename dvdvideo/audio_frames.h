#pragma once
// What the multiplexer needs to know of the audio frames it carries: how
// long one lasts, how many bytes one takes (from its header, or from the
// channel count for LPCM), and the decoder buffer a DVD player gives each
// kind of sound.

#include <cstdint>

#include "core/audio.h"

namespace lumivale {

// 90 kHz ticks of one frame: 1152 samples of Layer II, 1536 of AC-3, 1/600 s
// of LPCM (48 kHz throughout).
uint32_t AudioFrameTicks(AudioKind kind);

// Bytes of the frame starting at `frame` (of which `available` bytes are at
// hand), or 0 when its header is not all there or not understood.
int AudioFrameBytes(AudioKind kind, const uint8_t* frame, int available, int channels);

// The audio decoder buffer of a DVD player: 4 KiB for MPEG audio and AC-3.
// LPCM gets 8 KiB: at 1.536 Mbit/s 4 KiB is barely two packets (21 ms), too
// little to carry the sound across the runs of video packs that open each
// group of pictures, while 8 KiB (43 ms, four packets) does, and stays far
// inside the 58 KiB our packet headers declare for private stream 1.
int AudioDecoderBufferBytes(AudioKind kind);

}  // namespace lumivale
