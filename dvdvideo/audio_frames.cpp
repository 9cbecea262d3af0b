#include "dvdvideo/audio_frames.h"

#include "core/audio.h"

namespace lumivale {

uint32_t AudioFrameTicks(int streamKind) {
    switch (streamKind) {
        case kStreamMpeg: return 2160;
        case kStreamAc3: return 2880;
        case kStreamLpcm: return 150;
        default: return 0;
    }
}

int AudioFrameBytes(int streamKind, const uint8_t* frame, int available, int channels) {
    if (streamKind == kStreamLpcm) return 80 * 2 * (channels > 0 ? channels : 2);
    if (streamKind == kStreamMpeg) {
        // MPEG-1 Layer II at 48 kHz: 144 * bit rate / 48000 (+1 when padded).
        static const int kKbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
        if (available < 4 || frame[0] != 0xFF || (frame[1] & 0xFE) != 0xFC || ((frame[2] >> 2) & 3) != 1) return 0;
        const int kbps = kKbps[frame[2] >> 4];
        return kbps > 0 ? 3 * kbps + ((frame[2] >> 1) & 1) : 0;
    }
    if (streamKind == kStreamAc3) {
        // 16-bit words per frame at 48 kHz, by frmsizecod.
        static const int kWords[38] = {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192,
                                       192, 224, 224, 256, 256, 320, 320, 384, 384, 448, 448, 512, 512,
                                       640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280};
        if (available < 5 || frame[0] != 0x0B || frame[1] != 0x77 || (frame[4] >> 6) != 0 || (frame[4] & 0x3F) >= 38)
            return 0;
        return 2 * kWords[frame[4] & 0x3F];
    }
    return 0;
}

int AudioDecoderBufferBytes(int streamKind) { return streamKind == kStreamLpcm ? 8192 : 4096; }

}  // namespace lumivale
