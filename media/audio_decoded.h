#pragma once
// The audio source of a title made from a media file: PCM from a
// CMediaDecoder coded as LPCM or MPEG-1 Layer II, or its AC-3 passed through.

#include <string>
#include <vector>

#include "audio/ac3_framer.h"
#include "audio/pcm_audio.h"
#include "audio/pcm_supply.h"
#include "core/audio.h"

namespace lumivale {

class CMediaDecoder;

class CAudioDecoded : public CAudio {
public:
    // `source` is opened and run by the caller (or by the video source) and
    // must outlive this object. `compressed` asks for Layer II instead of
    // LPCM for PCM sources; AC-3 sources are always passed through.
    CAudioDecoded(CMediaDecoder& source, bool compressed);

    AudioKind StreamKind() override;
    int FirstAccessUnit() override;
    int FrameCount() override;
    int ReadCoded(uint8_t* dest, int maxBytes) override;
    int PendingFrameBytes() override;
    uint32_t NextTime() override;
    uint32_t NextPts() override;
    int QuantizationCode() override { return StreamKind() == AudioKind::kAc3 ? 3 : 0; }
    int SampleRateCode() override { return 0; }
    int ChannelCount() override;
    int IsMultichannel() override;
    int Open(int delayMs) override;

    // The audio/video offset in 90 kHz units: how much later the sound
    // starts than the pictures (negative: earlier). Known once the source
    // has decoded both streams' first samples.
    int64_t AudioVideoOffset() const;

private:
    class PcmSupply : public CPcmSupply {
    public:
        explicit PcmSupply(CMediaDecoder& source) : source_(source) {}
        int ReadPcm(uint8_t* dest, int bytes) override;
        // The first `bytes` of sound are read and thrown away.
        void Skip(int64_t bytes) { skip_ = bytes; }

    private:
        CMediaDecoder& source_;
        int64_t skip_ = 0;
    };
    class Ac3Supply : public CPcmSupply {
    public:
        explicit Ac3Supply(CMediaDecoder& source) : source_(source) {}
        int ReadPcm(uint8_t* dest, int bytes) override;
        // The first `frames` whole AC-3 frames are read and thrown away.
        void SkipFrames(int frames) { skipFrames_ = frames; }

    private:
        bool Fill(size_t bytes);
        CMediaDecoder& source_;
        int skipFrames_ = 0;
        std::vector<uint8_t> held_;  // read while skipping, not handed out yet
        size_t heldAt_ = 0;
    };

    // Puts the sound on the pictures' clock, once, before its first byte
    // goes out: a later start becomes a later time stamp, an earlier start
    // drops the sound before the first picture.
    void Align();

    CMediaDecoder& source_;
    PcmSupply pcmSupply_;
    Ac3Supply ac3Supply_;
    CPcmAudio pcm_;
    CAc3Framer ac3_;
    bool opened_ = false;
    bool ac3Mode_ = false;
    bool ended_ = false;
    bool aligned_ = false;
    int64_t offset_ = 0;        // AudioVideoOffset, 90 kHz
    uint32_t shiftTicks_ = 0;   // added to every time stamp of the sound
};

}  // namespace lumivale
