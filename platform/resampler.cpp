/*
 * Feeds PCM byte chunks through a libswresample context that converts to 16-bit at kOutputRate
 * while keeping the source channel count, then appends interleaved 16-bit stereo to the caller's
 * buffer. Open must succeed before Convert or Flush; it calls Close first, so reopening with a new
 * format is allowed. Convert carries a trailing incomplete frame in partial into the next call.
 * Drain converts into scratch and widens mono by duplicating each sample. Flush empties the filter
 * at the end.
 */
#include "platform/resampler.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace lumivale {

struct CResampler::Impl {
    SwrContext* swr = nullptr;
    int channels = 2;
    // Source bytes per frame, set by Open: 2 for 8-bit stereo or 16-bit mono, 4 for 16-bit stereo.
    int frameBytes = 4;
    std::vector<uint8_t> partial;  // bytes of an incomplete source frame
    std::vector<int16_t> scratch;  // converted samples before mono is widened
};

CResampler::CResampler() : impl_(std::make_unique<Impl>()) {}

CResampler::~CResampler() { Close(); }

bool CResampler::IsOpen() const { return impl_->swr != nullptr; }

void CResampler::Close() {
    if (impl_->swr) swr_free(&impl_->swr);
    impl_->partial.clear();
}

int CResampler::Open(int sourceRate, int channels, int bits) {
    Close();
    if (sourceRate < kMinSourceRate || sourceRate > kMaxSourceRate || (channels != 1 && channels != 2) ||
        (bits != 8 && bits != 16))
        return 0;
    // The same default layout is used for input and output, so the converter changes only the rate
    // and the sample format.
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    AVSampleFormat inFormat = bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    // The channel count is kept through the converter; mono is widened to
    // stereo afterwards so that both speakers carry it at full level.
    int rc = swr_alloc_set_opts2(&impl_->swr, &layout, AV_SAMPLE_FMT_S16, kOutputRate, &layout,
                                 inFormat, sourceRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || !impl_->swr || swr_init(impl_->swr) < 0) {
        Close();
        return 0;
    }
    impl_->channels = channels;
    impl_->frameBytes = channels * bits / 8;
    return 1;
}

int CResampler::Drain(const uint8_t* in, int inFrames, std::vector<uint8_t>& out) {
    Impl& d = *impl_;
    // The estimate covers inFrames plus whatever the converter still buffers. A margin of 16
    // frames is added, and scratch holds capacity frames of d.channels samples each.
    int capacity = swr_get_out_samples(d.swr, inFrames);
    if (capacity < 0) return 0;
    capacity += 16;
    d.scratch.resize(static_cast<size_t>(capacity) * d.channels);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(d.scratch.data())};
    const uint8_t* inPlanes[1] = {in};
    // A null input with zero frames asks swr_convert to emit its buffered samples, which Flush
    // relies on.
    int got = swr_convert(d.swr, outPlanes, capacity, in ? inPlanes : nullptr, inFrames);
    if (got <= 0) return 0;
    size_t start = out.size();
    out.resize(start + static_cast<size_t>(got) * kOutputFrameBytes);
    uint8_t* dst = out.data() + start;
    if (d.channels == 2) {
        std::memcpy(dst, d.scratch.data(), static_cast<size_t>(got) * kOutputFrameBytes);
    } else {
        for (int i = 0; i < got; ++i) {
            // Each mono sample is written twice. Sample i fills output bytes 4i to 4i+1 (left) and
            // 4i+2 to 4i+3 (right).
            std::memcpy(dst + 4 * i, &d.scratch[i], 2);
            std::memcpy(dst + 4 * i + 2, &d.scratch[i], 2);
        }
    }
    return got * kOutputFrameBytes;
}

int CResampler::Convert(const uint8_t* source, int sourceBytes, std::vector<uint8_t>& out) {
    Impl& d = *impl_;
    if (!d.swr || sourceBytes <= 0) return 0;
    const uint8_t* in = source;
    int bytes = sourceBytes;
    std::vector<uint8_t> joined;
    if (!d.partial.empty()) {
        joined.reserve(d.partial.size() + sourceBytes);
        joined.assign(d.partial.begin(), d.partial.end());
        joined.insert(joined.end(), source, source + sourceBytes);
        d.partial.clear();
        in = joined.data();
        bytes = static_cast<int>(joined.size());
    }
    // For example, 16-bit stereo with 10 bytes gives frames 2 and rest 2. Those 2 bytes are kept
    // and placed before the next call's data.
    int frames = bytes / d.frameBytes;
    int rest = bytes - frames * d.frameBytes;
    if (rest) d.partial.assign(in + frames * d.frameBytes, in + bytes);
    if (frames == 0) return 0;
    return Drain(in, frames, out);
}

int CResampler::Flush(std::vector<uint8_t>& out) {
    if (!impl_->swr) return 0;
    // A held incomplete frame cannot be converted, so it is discarded.
    impl_->partial.clear();
    int total = 0;
    // At most eight passes are made, stopping at the first that yields nothing, so the loop always
    // ends.
    for (int i = 0; i < 8; ++i) {
        int got = Drain(nullptr, 0, out);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

}  // namespace lumivale
