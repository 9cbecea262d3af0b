#include "platform/ffmpeg_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/version.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "core/diag_log.h"
#include "core/regular_file.h"
#include "platform/async_stream.h"
#include "platform/resampler.h"

namespace lumivale {

namespace {

constexpr int kAvioBufferBytes = 32768;
// How much compressed data may wait for a held-back stream.
constexpr int64_t kMaxDeferredBytes = 128 << 20;
constexpr size_t kMaxDeferredPackets = 20000;
constexpr AVRational kMediaTimeBase = {1, 10000000};
// Opening a file reads its headers, a few seconds of its streams and, for
// some containers, a little of its end. A demuxer hunting for a start code
// through a huge file of garbage would read it all: beyond this many bytes
// the open gives up with what it has found.
constexpr int64_t kMaxOpenReadBytes = int64_t(64) << 20;
constexpr int64_t kProbeBytes = int64_t(10) << 20;
constexpr int64_t kAnalyzeMicroseconds = int64_t(10) * AV_TIME_BASE;
// A seek into a stream without an index of its key pictures (an MPEG program
// stream) lands on any picture, and decoding begins at the next key picture:
// the seek goes this much before the range start, and further back (doubling)
// while the first picture still comes after it.
constexpr int64_t kSeekPreroll = 10000000;        // 100 ns
constexpr int64_t kMaxSeekPreroll = 320000000;

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int ReadStream(void* opaque, uint8_t* buf, int size) {
    auto* stream = static_cast<CAsyncStream*>(opaque);
    int count = 0;
    stream->Read(buf, size, 0, &count);
    return count > 0 ? count : AVERROR_EOF;
}

int64_t SeekStream(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<CAsyncStream*>(opaque);
    int64_t size = stream->Size();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    // The stream keeps its own position; SEEK_CUR is not asked for by
    // libavformat's file-backed reader, which tracks the position itself.
    if (whence == SEEK_END) offset += size;
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    return stream->SetPointer(offset) == 0 ? offset : AVERROR(EINVAL);
}

AVPixelFormat OutputPixelFormat(PictureForm form) {
    switch (form) {
    case kFormRGB32: return AV_PIX_FMT_BGRA;
    case kFormYUY2: return AV_PIX_FMT_YUYV422;
    case kFormUYVY: return AV_PIX_FMT_UYVY422;
    default: return AV_PIX_FMT_YUV420P;
    }
}

// The accepted form a decoder's pixel format arrives in: directly when it is
// one of them, else RGB sources as RGB32 and everything else as I420.
PictureForm NearestForm(AVPixelFormat fmt) {
    switch (fmt) {
    case AV_PIX_FMT_YUV420P: return kFormI420;
    case AV_PIX_FMT_YUYV422: return kFormYUY2;
    case AV_PIX_FMT_UYVY422: return kFormUYVY;
    case AV_PIX_FMT_BGRA: return kFormRGB32;
    default: break;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
    if (desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))) return kFormRGB32;
    return kFormI420;
}

// FFmpeg's own complaints about damaged input go to our diagnostic log, not
// to the terminal: damaged data is expected and handled.
void LogFromFfmpeg(void* avcl, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || !LogEnabled()) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    Log("ffmpeg: %s", line);
}

void InstallLogHandler() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(LogFromFfmpeg); });
}

int64_t ToMediaTime(int64_t ts, AVRational tb) {
    return ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(ts, tb, kMediaTimeBase);
}

}  // namespace

int PictureFormBytes(PictureForm form, int width, int height) {
    switch (form) {
    case kFormRGB32: return width * height * 4;
    case kFormYUY2:
    case kFormUYVY: return width * height * 2;
    default: return width * height * 3 / 2;
    }
}

struct CFfmpegDecoder::Impl {
    AVFormatContext* fmt = nullptr;
    AVIOContext* avio = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    bool wantVideo = true;
    bool wantAudio = true;
    bool passAc3 = true;
    DecodedStreamInfo info;
    int64_t fileStart = 0;  // the container's start time, 100 ns
    bool boundedOpen = false;  // an open of a file or stream is reading
    CAsyncStream* stream = nullptr;  // what OpenStream reads

    PictureForm outForm = kFormI420;
    int outWidth = 0;
    int outHeight = 0;
    CFfmpegDecoder::FieldScaling fieldScaling = CFfmpegDecoder::FieldScaling::kWhole;
    CFfmpegDecoder::PlanarScaler planarScaler;
    uint8_t* destination = nullptr;  // the caller's place for the next picture
    int destinationCapacity = 0;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    int swrInRate = 0, swrInFormat = -1, swrInChannels = 0;

    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> buffer;         // sound or AC-3 bytes handed out
    std::vector<uint8_t> pictureBuffer;  // the picture handed out
    bool flushed = false;      // the demuxer has nothing more
    bool videoFlushSent = false;
    bool audioFlushSent = false;
    // Packets of a stream the caller holds back, kept in file order.
    std::deque<AVPacket*> deferredVideo;
    std::deque<AVPacket*> deferredAudio;
    int64_t deferredBytes = 0;
    bool videoDone = false;    // past the range end or drained
    bool audioDone = false;
    int64_t rangeStart = 0;
    // How far before the range start the demuxer was put; sound before
    // `audioFrom` has been delivered (or lies before the range) and is not
    // delivered again when the seek has to go further back.
    int64_t seekPreroll = 0;
    int64_t audioFrom = 0;
    bool pictureSeen = false;  // since the last seek
    bool seekFurther = false;  // the first picture came after the range start
    int64_t rangeStop = -1;
    int64_t lastVideoStart = AV_NOPTS_VALUE;
    int64_t nextAudioStart = AV_NOPTS_VALUE;

    ~Impl() { Close(); }

    void Close() {
        FreeDeferred();
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) avformat_close_input(&fmt);
        if (avio) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        sws_freeContext(sws);
        sws = nullptr;
        swr_free(&swr);
        av_packet_free(&packet);
        av_frame_free(&frame);
        videoIndex = audioIndex = -1;
        info = DecodedStreamInfo{};
        rangeStart = audioFrom = seekPreroll = 0;
        rangeStop = -1;
        pictureSeen = seekFurther = false;
    }

    AVCodecContext* OpenCodec(int index, std::string* error) {
        AVStream* st = fmt->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) {
            if (error) *error = "no decoder for " + std::string(avcodec_get_name(st->codecpar->codec_id));
            return nullptr;
        }
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return nullptr;
        int r = avcodec_parameters_to_context(ctx, st->codecpar);
        if (r >= 0) {
            ctx->pkt_timebase = st->time_base;
            // Two more frame threads than there are cores (FFmpeg's own
            // choice is one more): a worker would otherwise starve while
            // this thread shrinks and queues the previous picture.
            ctx->thread_count = std::min(16, std::max(1, av_cpu_count()) + 2);
            r = avcodec_open2(ctx, codec, nullptr);
        }
        if (r < 0) {
            if (error) *error = ErrorText(r);
            avcodec_free_context(&ctx);
        }
        return ctx;
    }

    // Our own streams are read through these: while opening, the same
    // budget as a file's open, after which the stream seems to end.
    static int ReadBounded(void* opaque, uint8_t* buf, int size) {
        auto* d = static_cast<Impl*>(opaque);
        if (d->boundedOpen && d->avio && d->avio->bytes_read > kMaxOpenReadBytes) return AVERROR_EOF;
        return ReadStream(d->stream, buf, size);
    }
    static int64_t SeekBounded(void* opaque, int64_t offset, int whence) {
        return SeekStream(static_cast<Impl*>(opaque)->stream, offset, whence);
    }

    // True while an open may still read: past kMaxOpenReadBytes of a file
    // FFmpeg's blocking reads are interrupted and the demuxer sees an end.
    static int OpenReadLimit(void* opaque) {
        const auto* d = static_cast<const Impl*>(opaque);
        return d->boundedOpen && d->fmt && d->fmt->pb && d->fmt->pb->bytes_read > kMaxOpenReadBytes;
    }

    // Opens `url` (a file, or a device of `input`) and its streams. A file's
    // open reads a bounded amount of it.
    int OpenInput(const std::string& url, const AVInputFormat* input, AVDictionary** settings, bool bounded,
                  std::string* error) {
        fmt = avformat_alloc_context();
        if (!fmt) return 0;
        boundedOpen = bounded;
        if (bounded) {
            fmt->interrupt_callback = {&Impl::OpenReadLimit, this};
            fmt->probesize = kProbeBytes;
            fmt->max_analyze_duration = kAnalyzeMicroseconds;
        }
        int r = avformat_open_input(&fmt, url.c_str(), input, settings);
        if (r < 0) {
            if (error) *error = ErrorText(r);
            fmt = nullptr;
            boundedOpen = false;
            return 0;
        }
        const bool found = Finish(error);
        boundedOpen = false;
        if (!found) {
            Close();
            return 0;
        }
        return 1;
    }

    int Finish(std::string* error) {
        int r = avformat_find_stream_info(fmt, nullptr);
        if (r < 0) {
            if (error) *error = ErrorText(r);
            return 0;
        }
        fileStart = fmt->start_time == AV_NOPTS_VALUE ? 0 : av_rescale(fmt->start_time, 10, 1);
        info.container = fmt->iformat ? fmt->iformat->name : "";
        if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) info.duration = fmt->duration * 10;

        videoIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        std::string reason;
        if (videoIndex >= 0) {
            AVStream* st = fmt->streams[videoIndex];
            // Cover art attached to a sound file is no video stream.
            if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || !(video = OpenCodec(videoIndex, &reason))) {
                videoIndex = -1;
            } else {
                info.hasVideo = true;
                info.width = video->width;
                info.height = video->height;
                info.form = NearestForm(video->pix_fmt);
                // Full-range JPEG pictures need their levels converted.
                if (video->pix_fmt == AV_PIX_FMT_YUVJ420P) info.form = kFormI420;
                AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
                info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
                switch (st->codecpar->field_order) {
                case AV_FIELD_TT:
                case AV_FIELD_BT: info.fieldOrder = 1; break;
                case AV_FIELD_BB:
                case AV_FIELD_TB: info.fieldOrder = 2; break;
                default: info.fieldOrder = 0; break;
                }
                info.videoCodec = avcodec_get_name(st->codecpar->codec_id);
                outForm = info.form;
                outWidth = info.width;
                outHeight = info.height;
            }
        }
        if (audioIndex >= 0) {
            AVStream* st = fmt->streams[audioIndex];
            if (!(audio = OpenCodec(audioIndex, &reason))) {
                audioIndex = -1;
            } else {
                info.hasAudio = true;
                info.audioCodec = avcodec_get_name(st->codecpar->codec_id);
                info.sourceChannels = st->codecpar->ch_layout.nb_channels;
                info.sampleRate = st->codecpar->sample_rate;
                if (const AVDictionaryEntry* tag = av_dict_get(st->metadata, "language", nullptr, 0))
                    info.audioLanguage = tag->value;
                if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                    info.audioDuration = ToMediaTime(st->duration, st->time_base);
                SetAudioForm();
                info.audioProblem = AudioProblem();
            }
        }
        if (!info.hasVideo && !info.hasAudio) {
            if (error) *error = reason.empty() ? "no video or audio stream" : reason;
            return 0;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    void SetAudioForm() {
        if (!audio) return;
        AVCodecParameters* par = fmt->streams[audioIndex]->codecpar;
        // DVD-Video carries AC-3 at 48 kHz only; other rates are decoded.
        info.audioAc3 = passAc3 && par->codec_id == AV_CODEC_ID_AC3 && par->sample_rate == 48000;
        if (info.audioAc3) {
            info.channels = info.sourceChannels;
            info.bits = 0;
            return;
        }
        int ch = info.sourceChannels;
        AVSampleFormat f = static_cast<AVSampleFormat>(audio->sample_fmt);
        info.channels = ch == 1 ? 1 : 2;
        info.bits = ((f == AV_SAMPLE_FMT_U8 || f == AV_SAMPLE_FMT_U8P) && ch <= 2) ? 8 : 16;
    }

    bool InRange(int64_t start) const { return rangeStop <= rangeStart || start < rangeStop; }

    bool DeliverVideo(DecodedItem& item) {
        int64_t ts = frame->best_effort_timestamp;
        int64_t start = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ToMediaTime(ts, fmt->streams[videoIndex]->time_base) - fileStart;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
        int64_t dur = frame->duration;
#else
        int64_t dur = frame->pkt_duration;
#endif
        dur = dur > 0 ? ToMediaTime(dur, fmt->streams[videoIndex]->time_base) : 0;
        if (start == AV_NOPTS_VALUE) {
            // A picture without a time follows the previous one.
            int64_t step = dur > 0 ? dur : (info.frameRate > 0 ? static_cast<int64_t>(1e7 / info.frameRate) : 333667);
            start = lastVideoStart == AV_NOPTS_VALUE ? 0 : lastVideoStart + step;
        }
        int64_t end = start + (dur > 0 ? dur : 1);
        if (end <= rangeStart) {
            pictureSeen = true;
            return false;
        }
        if (!pictureSeen) {
            pictureSeen = true;
            // Half a picture of leeway for time stamps rounded to the clock.
            const int64_t half = (dur > 0 ? dur : int64_t(1e7 / std::max(info.frameRate, 1.0))) / 2;
            if (start > rangeStart + half && rangeStart - seekPreroll > 0 && seekPreroll < kMaxSeekPreroll) {
                seekFurther = true;
                return false;
            }
        }
        if (!InRange(start)) {
            videoDone = true;
            return false;
        }
        lastVideoStart = start;

        int bytes = PictureFormBytes(outForm, outWidth, outHeight);
        AVPixelFormat dstFmtForSize = OutputPixelFormat(outForm);
        int needed = std::max(bytes, av_image_get_buffer_size(dstFmtForSize, outWidth, outHeight, 1));
        uint8_t* out = destination;
        if (!out || needed > destinationCapacity) {
            pictureBuffer.resize(needed);
            out = pictureBuffer.data();
        }
        AVPixelFormat dstFmt = OutputPixelFormat(outForm);
        uint8_t* dst[4] = {};
        int dstStride[4] = {};
        av_image_fill_arrays(dst, dstStride, out, dstFmt, outWidth, outHeight, 1);
        AVPixelFormat srcFmt = static_cast<AVPixelFormat>(frame->format);
        const bool plain420 = srcFmt == AV_PIX_FMT_YUV420P && frame->color_range != AVCOL_RANGE_JPEG;
        if (srcFmt == dstFmt && frame->width == outWidth && frame->height == outHeight) {
            av_image_copy(dst, dstStride, const_cast<const uint8_t**>(frame->data), frame->linesize, dstFmt,
                          outWidth, outHeight);
        } else if (plain420 && outForm == kFormI420 && planarScaler &&
                   planarScaler(frame->data, frame->linesize, frame->width, frame->height, out)) {
            // Shrunk by the caller's scaler.
        } else {
            bool shrinking = frame->width > outWidth || frame->height > outHeight;
            int flags = shrinking ? SWS_AREA : SWS_BICUBIC;
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFmt);
            const bool byFields = frame->height != outHeight && frame->height % 4 == 0 && desc &&
                                  !(desc->flags & AV_PIX_FMT_FLAG_PAL);
            const bool fields = byFields && fieldScaling == CFfmpegDecoder::FieldScaling::kApart && outHeight % 4 == 0;
            if (byFields && fieldScaling == CFfmpegDecoder::FieldScaling::kTopField) {
                // The top field is every other row from the first.
                sws = sws_getCachedContext(sws, frame->width, frame->height / 2, srcFmt, outWidth, outHeight, dstFmt,
                                           SWS_AREA, nullptr, nullptr, nullptr);
                if (!sws) return false;
                int srcStride[4] = {};
                for (int i = 0; i < 4; ++i) srcStride[i] = frame->linesize[i] * 2;
                sws_scale(sws, frame->data, srcStride, 0, frame->height / 2, dst, dstStride);
            } else if (!fields) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, srcFmt, outWidth, outHeight, dstFmt,
                                           flags, nullptr, nullptr, nullptr);
                if (!sws) return false;
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
            } else {
                // Each field is a picture of every other row: scale it alone
                // into every other row of the output.
                sws = sws_getCachedContext(sws, frame->width, frame->height / 2, srcFmt, outWidth, outHeight / 2,
                                           dstFmt, flags, nullptr, nullptr, nullptr);
                if (!sws) return false;
                for (int field = 0; field < 2; ++field) {
                    const uint8_t* src[4] = {};
                    int srcStride[4] = {};
                    uint8_t* out[4] = {};
                    int outStride[4] = {};
                    for (int i = 0; i < 4; ++i) {
                        if (frame->data[i]) {
                            src[i] = frame->data[i] + field * frame->linesize[i];
                            srcStride[i] = frame->linesize[i] * 2;
                        }
                        if (dst[i]) {
                            out[i] = dst[i] + field * dstStride[i];
                            outStride[i] = dstStride[i] * 2;
                        }
                    }
                    sws_scale(sws, src, srcStride, 0, frame->height / 2, out, outStride);
                }
            }
        }
        item.kind = kDecodedVideo;
        item.data = out;
        item.bytes = bytes;
        item.start = start;
        item.duration = dur;
        return true;
    }

    // A converter from `inLayout` to the delivered channels and sample size
    // at the same rate, or null. A layout that names no channels (a WAV of
    // many channels without a mask) has no rule for mixing down: its even
    // channels go left and its odd ones right, each side averaged.
    SwrContext* MakeSwr(const AVChannelLayout& given, AVSampleFormat inFormat, int rate) const {
        AVChannelLayout inLayout;
        const int inCh = given.nb_channels;
        if (given.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&inLayout, inCh);
        else av_channel_layout_copy(&inLayout, &given);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, info.channels);
        AVSampleFormat outFmt = info.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        SwrContext* ctx = nullptr;
        int r = swr_alloc_set_opts2(&ctx, &outLayout, outFmt, rate, &inLayout, inFormat, rate, 0, nullptr);
        if (r >= 0 && inLayout.order == AV_CHANNEL_ORDER_UNSPEC && inCh != info.channels) {
            std::vector<double> matrix(static_cast<size_t>(info.channels) * inCh, 0.0);
            const int left = (inCh + 1) / 2, right = inCh / 2;
            for (int c = 0; c < inCh; ++c) {
                if (info.channels == 1) matrix[size_t(c)] = 1.0 / inCh;
                else if (c % 2 == 0) matrix[size_t(c)] = 1.0 / left;
                else matrix[size_t(inCh + c)] = 1.0 / right;
            }
            r = swr_set_matrix(ctx, matrix.data(), inCh);
        }
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (r < 0 || swr_init(ctx) < 0) swr_free(&ctx);
        return ctx;
    }

    bool SetupSwr() {
        int inCh = frame->ch_layout.nb_channels;
        if (swr && swrInRate == frame->sample_rate && swrInFormat == frame->format && swrInChannels == inCh)
            return true;
        swr_free(&swr);
        swr = MakeSwr(frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate);
        if (!swr) return false;
        swrInRate = frame->sample_rate;
        swrInFormat = frame->format;
        swrInChannels = inCh;
        return true;
    }

    // Why the decoded sound cannot become the DVD's sound, or empty: the
    // converter the frames will pass through is built once here, so that a
    // file whose sound would be dropped frame by frame is refused at open.
    std::string AudioProblem() const {
        if (!audio || info.audioAc3) return {};
        const AVCodecParameters* par = fmt->streams[audioIndex]->codecpar;
        char text[128];
        if (par->sample_rate < CResampler::kMinSourceRate || par->sample_rate > CResampler::kMaxSourceRate) {
            std::snprintf(text, sizeof text, "sound at %d Hz: %d to %d Hz can be converted", par->sample_rate,
                          CResampler::kMinSourceRate, CResampler::kMaxSourceRate);
            return text;
        }
        if (par->ch_layout.nb_channels <= 0) return "sound without channels";
        SwrContext* trial = MakeSwr(par->ch_layout, static_cast<AVSampleFormat>(audio->sample_fmt), par->sample_rate);
        if (trial) {
            swr_free(&trial);
            return {};
        }
        std::snprintf(text, sizeof text, "sound of %d channels at %d Hz cannot be converted",
                      par->ch_layout.nb_channels, par->sample_rate);
        return text;
    }

    bool DeliverAudio(DecodedItem& item) {
        AVStream* st = fmt->streams[audioIndex];
        int64_t start = frame->best_effort_timestamp == AV_NOPTS_VALUE
                            ? AV_NOPTS_VALUE
                            : ToMediaTime(frame->best_effort_timestamp, st->time_base) - fileStart;
        if (start == AV_NOPTS_VALUE) start = nextAudioStart == AV_NOPTS_VALUE ? 0 : nextAudioStart;
        int rate = frame->sample_rate > 0 ? frame->sample_rate : info.sampleRate;
        if (rate <= 0 || frame->nb_samples <= 0) return false;
        int64_t dur = static_cast<int64_t>(frame->nb_samples) * 10000000 / rate;
        nextAudioStart = start + dur;
        if (start + dur <= audioFrom) return false;
        if (!InRange(start)) {
            audioDone = true;
            return false;
        }
        if (!SetupSwr()) return false;
        int frameBytes = info.channels * (info.bits / 8);
        buffer.resize(static_cast<size_t>(frame->nb_samples + 256) * frameBytes);
        uint8_t* out = buffer.data();
        int got = swr_convert(swr, &out, frame->nb_samples + 256, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
        if (got <= 0) return false;
        int skip = 0;
        if (start < audioFrom) {
            skip = static_cast<int>((audioFrom - start) * rate / 10000000);
            skip = std::min(skip, got);
        }
        int keep = got;
        if (rangeStop > rangeStart && start + dur > rangeStop)
            keep = static_cast<int>(std::clamp<int64_t>((rangeStop - start) * rate / 10000000, skip, got));
        if (keep <= skip) return false;
        item.kind = kDecodedAudio;
        item.data = buffer.data() + static_cast<size_t>(skip) * frameBytes;
        item.bytes = (keep - skip) * frameBytes;
        item.start = start + static_cast<int64_t>(skip) * 10000000 / rate;
        item.duration = static_cast<int64_t>(keep - skip) * 10000000 / rate;
        audioFrom = std::max(audioFrom, item.start + item.duration);
        return true;
    }

    bool DeliverAc3Packet(DecodedItem& item, const AVPacket* packet) {
        AVStream* st = fmt->streams[audioIndex];
        int64_t start = ToMediaTime(packet->pts, st->time_base);
        start = start == AV_NOPTS_VALUE ? (nextAudioStart == AV_NOPTS_VALUE ? 0 : nextAudioStart) : start - fileStart;
        int64_t dur = packet->duration > 0 ? ToMediaTime(packet->duration, st->time_base) : 320000;
        nextAudioStart = start + dur;
        if (start + dur <= audioFrom) return false;
        if (!InRange(start)) {
            audioDone = true;
            return false;
        }
        audioFrom = std::max(audioFrom, start + dur);
        buffer.assign(packet->data, packet->data + packet->size);
        item.kind = kDecodedAudio;
        item.data = buffer.data();
        item.bytes = packet->size;
        item.start = start;
        item.duration = dur;
        return true;
    }

    bool UseVideo() const { return video && wantVideo && !videoDone; }
    bool UseAudio() const { return audio && wantAudio && !audioDone; }
    bool DecodeAudio() const { return UseAudio() && !info.audioAc3; }

    // One step of a decoder: a frame out (1), input fed (2), or nothing to do
    // (0). Held-back packets go in before the end of input is signalled.
    int StepDecoder(AVCodecContext* ctx, std::deque<AVPacket*>& deferred, bool& flushSent, bool& done,
                    DecodedItem& item, bool isVideo) {
        int r = avcodec_receive_frame(ctx, frame);
        if (r == 0) {
            bool ok = isVideo ? DeliverVideo(item) : DeliverAudio(item);
            av_frame_unref(frame);
            return ok ? 1 : 2;
        }
        if (r == AVERROR_EOF) {
            done = true;
            return 0;
        }
        if (!deferred.empty()) {
            AVPacket* p = deferred.front();
            deferred.pop_front();
            deferredBytes -= p->size;
            avcodec_send_packet(ctx, p);
            av_packet_free(&p);
            return 2;
        }
        if (flushed && !flushSent) {
            avcodec_send_packet(ctx, nullptr);
            flushSent = true;
            return 2;
        }
        return 0;
    }

    void Defer(std::deque<AVPacket*>& deferred) {
        AVPacket* p = av_packet_clone(packet);
        if (!p) return;
        deferredBytes += p->size;
        deferred.push_back(p);
    }

    void FreeDeferred() {
        for (auto* list : {&deferredVideo, &deferredAudio}) {
            for (AVPacket* p : *list) av_packet_free(&p);
            list->clear();
        }
        deferredBytes = 0;
    }

    int Next(DecodedItem& item, bool allowVideo, bool allowAudio) {
        if (!fmt) return kDecodedError;
        for (;;) {
            if (seekFurther) {
                seekFurther = false;
                PositionDemuxer(std::min(std::max<int64_t>(seekPreroll * 2, kSeekPreroll), kMaxSeekPreroll));
            }
            if (allowVideo && UseVideo()) {
                int k = StepDecoder(video, deferredVideo, videoFlushSent, videoDone, item, true);
                if (k == 1) return kDecodedVideo;
                if (k == 2) continue;
            }
            if (allowAudio && UseAudio()) {
                if (info.audioAc3) {
                    if (!deferredAudio.empty()) {
                        AVPacket* p = deferredAudio.front();
                        deferredAudio.pop_front();
                        deferredBytes -= p->size;
                        bool ok = DeliverAc3Packet(item, p);
                        av_packet_free(&p);
                        if (ok) return kDecodedAudio;
                        continue;
                    }
                    // Pass-through AC-3 has nothing left once the input ended.
                    if (flushed) audioDone = true;
                } else {
                    int k = StepDecoder(audio, deferredAudio, audioFlushSent, audioDone, item, false);
                    if (k == 1) return kDecodedAudio;
                    if (k == 2) continue;
                }
            }
            if (!UseVideo() && !UseAudio()) return kDecodedEnd;
            bool heldBack = (UseVideo() && !allowVideo) || (UseAudio() && !allowAudio);
            if (flushed) {
                // Everything is read: what is left belongs to a stream the
                // caller holds back for now.
                return heldBack ? kDecodedWait : kDecodedEnd;
            }
            if (heldBack && (deferredBytes > kMaxDeferredBytes ||
                             deferredVideo.size() + deferredAudio.size() > kMaxDeferredPackets))
                return kDecodedWait;
            int r = av_read_frame(fmt, packet);
            if (r < 0) {
                // The end of the file, or damage that stops the demuxer:
                // deliver what the decoders still hold, then end.
                flushed = true;
                continue;
            }
            bool delivered = false;
            if (packet->stream_index == videoIndex && UseVideo()) {
                // A stream the caller cannot take now keeps its packets, so
                // that the other stream can go on (sound stored far from its
                // pictures would otherwise stall both).
                if (allowVideo && deferredVideo.empty()) avcodec_send_packet(video, packet);
                else Defer(deferredVideo);
            } else if (packet->stream_index == audioIndex && UseAudio()) {
                if (!allowAudio || !deferredAudio.empty()) Defer(deferredAudio);
                else if (info.audioAc3) delivered = DeliverAc3Packet(item, packet);
                else avcodec_send_packet(audio, packet);
            }
            av_packet_unref(packet);
            if (delivered) return kDecodedAudio;
        }
    }

    int Seek(int64_t start, int64_t stop) {
        if (!fmt) return 0;
        rangeStart = std::max<int64_t>(start, 0);
        rangeStop = stop;
        audioFrom = rangeStart;
        // Containers that index their key pictures seek straight to one at
        // or before the start; a program stream needs a run-up.
        const bool indexed = info.container != "mpeg" && info.container != "mpegts" && info.container != "mpegvideo";
        PositionDemuxer(indexed ? 0 : kSeekPreroll);
        return 1;
    }

    // Puts the demuxer `preroll` before the range start and starts both
    // streams again from there.
    void PositionDemuxer(int64_t preroll) {
        seekPreroll = std::min(preroll, rangeStart);
        videoDone = audioDone = flushed = false;
        videoFlushSent = audioFlushSent = false;
        pictureSeen = seekFurther = false;
        FreeDeferred();
        lastVideoStart = nextAudioStart = AV_NOPTS_VALUE;
        int64_t target = av_rescale(rangeStart - seekPreroll + fileStart, AV_TIME_BASE, 10000000);
        int r = avformat_seek_file(fmt, -1, INT64_MIN, target, target, 0);
        if (r < 0) r = av_seek_frame(fmt, -1, target, AVSEEK_FLAG_BACKWARD);
        if (r < 0) {
            // Some streams cannot seek: read from the beginning and let the
            // range start drop what lies before it.
            seekPreroll = rangeStart;
            if (fmt->pb) avio_seek(fmt->pb, 0, SEEK_SET);
            r = avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
        }
        if (video) avcodec_flush_buffers(video);
        if (audio) avcodec_flush_buffers(audio);
    }
};

CFfmpegDecoder::CFfmpegDecoder() : impl_(std::make_unique<Impl>()) { InstallLogHandler(); }
CFfmpegDecoder::~CFfmpegDecoder() = default;

int CFfmpegDecoder::Open(const std::string& path, std::string* error) {
    impl_->Close();
    return impl_->OpenInput(path, nullptr, nullptr, true, error);
}

int CFfmpegDecoder::OpenStream(CAsyncStream* stream, std::string* error) {
    impl_->Close();
    auto* buf = static_cast<uint8_t*>(av_malloc(kAvioBufferBytes));
    if (!buf) return 0;
    impl_->stream = stream;
    impl_->avio = avio_alloc_context(buf, kAvioBufferBytes, 0, impl_.get(), &Impl::ReadBounded, nullptr,
                                     &Impl::SeekBounded);
    if (!impl_->avio) {
        av_free(buf);
        return 0;
    }
    stream->SetPointer(0);
    impl_->fmt = avformat_alloc_context();
    if (!impl_->fmt) {
        impl_->Close();
        return 0;
    }
    impl_->fmt->pb = impl_->avio;
    impl_->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    impl_->fmt->probesize = kProbeBytes;
    impl_->fmt->max_analyze_duration = kAnalyzeMicroseconds;
    impl_->boundedOpen = true;
    int r = avformat_open_input(&impl_->fmt, nullptr, av_find_input_format("mpeg"), nullptr);
    if (r < 0) {
        if (error) *error = ErrorText(r);
        impl_->fmt = nullptr;  // freed by avformat_open_input on failure
        impl_->boundedOpen = false;
        impl_->Close();
        return 0;
    }
    const bool found = impl_->Finish(error);
    impl_->boundedOpen = false;
    if (!found) {
        impl_->Close();
        return 0;
    }
    return 1;
}

namespace {

// libavdevice is opened on the first capture only: with the audio and video
// systems it pulls in (X11, SDL, PulseAudio, ALSA, ...) it doubled the start-up
// time of every command, none of which but capture needs it.
bool RegisterDeviceInputs(std::string* error) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        const char* name = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);
        void* library = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        if (!library) {
            const char* why = dlerror();
            failure = std::string("capture devices need ") + name + ": " + (why ? why : "not found");
            return;
        }
        auto registerAll = reinterpret_cast<void (*)()>(dlsym(library, "avdevice_register_all"));
        if (!registerAll) {
            failure = std::string(name) + " has no avdevice_register_all";
            return;
        }
        registerAll();  // the library stays loaded: its inputs are now FFmpeg's
    });
    if (!failure.empty() && error) *error = failure;
    return failure.empty();
}

}  // namespace

int CFfmpegDecoder::OpenDevice(const std::string& format, const std::string& url,
                               const std::vector<std::pair<std::string, std::string>>& options, std::string* error) {
    impl_->Close();
    if (!RegisterDeviceInputs(error)) return 0;
    const AVInputFormat* input = av_find_input_format(format.c_str());
    if (!input) {
        if (error) *error = "no " + format + " input in this FFmpeg";
        return 0;
    }
    AVDictionary* settings = nullptr;
    for (const auto& [name, value] : options) av_dict_set(&settings, name.c_str(), value.c_str(), 0);
    const int ok = impl_->OpenInput(url, input, &settings, false, error);
    av_dict_free(&settings);
    return ok;
}

void CFfmpegDecoder::Close() { impl_->Close(); }

const DecodedStreamInfo& CFfmpegDecoder::Info() const { return impl_->info; }

void CFfmpegDecoder::EnableStreams(bool video, bool audio) {
    impl_->wantVideo = video;
    impl_->wantAudio = audio;
}

void CFfmpegDecoder::SetPassAc3(bool pass) {
    impl_->passAc3 = pass;
    impl_->SetAudioForm();
    impl_->info.audioProblem = impl_->AudioProblem();
}

void CFfmpegDecoder::SetVideoOutput(PictureForm form, int width, int height, FieldScaling fields) {
    impl_->outForm = form == kFormYV12 ? kFormI420 : form;
    impl_->outWidth = width;
    impl_->outHeight = height;
    impl_->fieldScaling = fields;
}

void CFfmpegDecoder::SetPlanarScaler(PlanarScaler scaler) { impl_->planarScaler = std::move(scaler); }

void CFfmpegDecoder::SetPictureDestination(uint8_t* destination, int capacity) {
    impl_->destination = destination;
    impl_->destinationCapacity = destination ? capacity : 0;
}

int CFfmpegDecoder::Seek(int64_t start, int64_t stop) { return impl_->Seek(start, stop); }

bool CFfmpegDecoder::VideoFinished() const { return !impl_->UseVideo(); }

bool CFfmpegDecoder::AudioFinished() const { return !impl_->UseAudio(); }

int CFfmpegDecoder::Next(DecodedItem& item, bool allowVideo, bool allowAudio) {
    return impl_->Next(item, allowVideo, allowAudio);
}

std::string CFfmpegDecoder::StreamListing() const {
    std::string text;
    const AVFormatContext* fmt = impl_->fmt;
    if (!fmt) return text;
    char line[512];
    std::snprintf(line, sizeof line, "Container '%s' (%s), duration %.3f s, %u streams\n",
                  fmt->iformat ? fmt->iformat->name : "?", fmt->url ? fmt->url : "(stream)",
                  fmt->duration == AV_NOPTS_VALUE ? -1.0 : fmt->duration / double(AV_TIME_BASE), fmt->nb_streams);
    text += line;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const char* use = static_cast<int>(i) == impl_->videoIndex   ? "  [decoded: video]"
                          : static_cast<int>(i) == impl_->audioIndex ? "  [decoded: audio]"
                                                                     : "";
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            std::snprintf(line, sizeof line, "    Stream %u  video '%s' %dx%d %s %.3f fps%s\n", i,
                          avcodec_get_name(par->codec_id), par->width, par->height,
                          av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)) ?: "?",
                          st->avg_frame_rate.den ? av_q2d(st->avg_frame_rate) : 0.0, use);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            std::snprintf(line, sizeof line, "    Stream %u  audio '%s' %d Hz %d channels%s\n", i,
                          avcodec_get_name(par->codec_id), par->sample_rate, par->ch_layout.nb_channels, use);
        } else {
            std::snprintf(line, sizeof line, "    Stream %u  %s '%s'\n", i,
                          av_get_media_type_string(par->codec_type) ?: "data", avcodec_get_name(par->codec_id));
        }
        text += line;
    }
    return text;
}

double ProbeAudioStreamLength(const std::string& path) {
    // Sound files named by users: a pipe would block the open.
    if (!IsRegularFileUpTo(path, UINT64_MAX)) return 0.0;
    CFfmpegDecoder decoder;
    if (!decoder.Open(path)) return 0.0;
    const DecodedStreamInfo& info = decoder.Info();
    if (!info.hasAudio) return 0.0;
    const int64_t length = info.audioDuration > 0 ? info.audioDuration : info.duration;
    return length > 0 ? length / 1e7 : 0.0;
}

}  // namespace lumivale
