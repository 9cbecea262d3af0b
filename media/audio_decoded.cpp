#include "media/audio_decoded.h"

#include "core/media_time.h"
#include "media/media_decoder.h"

namespace lumivale {

int CAudioDecoded::PcmSupply::ReadPcm(uint8_t* dest, int bytes) { return source_.ReadPcm(dest, bytes); }

int CAudioDecoded::Ac3Supply::ReadPcm(uint8_t* dest, int bytes) { return source_.ReadAc3(dest, bytes); }

CAudioDecoded::CAudioDecoded(CMediaDecoder& source, bool compressed)
    : source_(source), pcmSupply_(source), ac3Supply_(source), pcm_(pcmSupply_, compressed) {}

int CAudioDecoded::Open(const std::string& text, int start, int end, int delayMs) {
    if (end <= start) end = start + 1;
    opened_ = false;
    ended_ = false;
    if (!source_.HasAudio()) return 0;
    ac3Mode_ = source_.AudioIsAc3();
    if (ac3Mode_) {
        ac3_.Open(start, delayMs);
        opened_ = true;
    } else {
        opened_ = pcm_.Open(text, start, end, delayMs) != 0;
    }
    return opened_ ? 1 : 0;
}

int CAudioDecoded::StreamKind() {
    if (!opened_) return kStreamNone;
    return ac3Mode_ ? kStreamAc3 : pcm_.StreamKind();
}

int CAudioDecoded::FirstAccessUnit() { return ac3Mode_ ? ac3_.FirstAccessUnit() : pcm_.FirstAccessUnit(); }

int CAudioDecoded::FrameCount() { return ac3Mode_ ? ac3_.FrameCount() : pcm_.FrameCount(); }

int CAudioDecoded::ReadCoded(uint8_t* dest, int maxBytes) {
    if (!opened_ || ended_) return 0;
    int n = ac3Mode_ ? ac3_.ReadCoded(ac3Supply_, dest, maxBytes) : pcm_.ReadCoded(dest, maxBytes);
    if (n == 0) ended_ = true;
    return n;
}

int CAudioDecoded::PendingFrameBytes() {
    if (!opened_ || ended_) return 0;
    return ac3Mode_ ? ac3_.PendingFrameBytes() : pcm_.PendingFrameBytes();
}

uint32_t CAudioDecoded::NextTime() {
    if (!opened_ || ended_) return kEndOfStream;
    return ac3Mode_ ? ac3_.NextTime() : pcm_.NextTime();
}

uint32_t CAudioDecoded::NextPts() {
    if (!opened_ || ended_) return kEndOfStream;
    return ac3Mode_ ? ac3_.NextPts() : pcm_.NextPts();
}

int CAudioDecoded::ChannelCount() {
    if (ac3Mode_) return ac3_.ChannelCount() > 0 ? ac3_.ChannelCount() : source_.AudioChannels();
    return 2;
}

int CAudioDecoded::IsMultichannel() { return source_.AudioChannels() > 2 ? 1 : 0; }

int64_t CAudioDecoded::AudioVideoOffset() const {
    int64_t audio = source_.FirstAudioTime();
    int64_t video = source_.FirstVideoTime();
    if (audio < 0 || video < 0) return 0;
    return MediaTimeTo90k(audio - video);
}

}  // namespace lumivale
