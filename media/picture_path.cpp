#include "media/picture_path.h"

#include <algorithm>
#include <cstring>

#include "picture/pixel_convert.h"

namespace lumivale {

namespace {

// Copies a planar 4:2:0 picture of w x h (Cr before Cb when `crFirst`) into
// dst from row `top` on, as much of it as dst holds.
void CopyPlanar(const uint8_t* data, int w, int h, bool crFirst, CYUV420Image& dst, int top) {
    const uint8_t* y = data;
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    if (crFirst) std::swap(u, v);
    const int cols = std::min(w, dst.width);
    for (int r = 0; r < h && top + r < dst.height; ++r)
        std::memcpy(dst.Y + (top + r) * dst.lumaStride, y + r * w, cols);
    for (int r = 0; r < h / 2 && top / 2 + r < dst.height / 2; ++r) {
        std::memcpy(dst.Cb + (top / 2 + r) * dst.chromaStride, u + r * (w / 2), cols / 2);
        std::memcpy(dst.Cr + (top / 2 + r) * dst.chromaStride, v + r * (w / 2), cols / 2);
    }
}

// A 4:2:0 picture of w x h laid out plane after plane at `data`, seen as an
// image to write into (it owns nothing).
void ViewI420(CYUV420Image& view, uint8_t* data, int w, int h) {
    view.width = w;
    view.height = h;
    view.lumaStride = w;
    view.chromaStride = w / 2;
    view.lumaSize = w * h;
    view.chromaSize = (w / 2) * (h / 2);
    view.totalSize = view.lumaSize + 2 * view.chromaSize;
    view.Y = data;
    view.Cb = data + view.lumaSize;
    view.Cr = view.Cb + view.chromaSize;
}

}  // namespace

void CPicturePath::SetTarget(int width, int height, double frameRate) {
    target_.width = width & ~1;
    target_.height = height & ~1;
    target_.rate = frameRate > 0.0 ? frameRate : SourceFacts::kNtscRate;
}

int CPicturePath::RecordBytes() const {
    return (state_.layout.fitted ? state_.layout.queuedBytes : state_.layout.frameBytes) + kHeaderBytes;
}

bool CPicturePath::OneField(const SourceFacts& facts) const {
    // The half-height DVD pictures (240 and 288 rows) are one field of a TV
    // picture; shown on a TV each row serves both fields.
    return facts.interlaced && !facts.still && facts.height % 4 == 0 && target_.height <= kOneFieldRows &&
           2 * target_.height <= facts.height;
}

bool CPicturePath::Configure(CFfmpegDecoder& decoder, const SourceFacts& facts) {
    const int targetWidth = target_.width, targetHeight = target_.height;
    PictureForm form = decoder.Info().form;
    // An output of one field's height takes one field of an interlaced
    // source: both fields in so few rows would comb on every movement.
    const bool oneField = OneField(facts);
    // 4:2:0 and 4:2:2 pictures need even sizes: an odd source loses its last
    // row or column to the scaler.
    int w = std::max(2, facts.width & ~1), h = std::max(2, facts.height & ~1);
    Layout layout;
    // Big pictures travel as 4:2:0, the smallest accepted form, so that the
    // queue holds at least two of them.
    if (PictureFormBytes(form, w, h) + kHeaderBytes > CSampleBuffer::kCapacity / 2) form = kFormI420;
    bool tooBig = PictureFormBytes(form, w, h) + kHeaderBytes > CSampleBuffer::kCapacity / 2;
    if (w > 2 * targetWidth || h > 2 * targetHeight || tooBig || oneField) {
        // Far larger than the output: shrink with a proper area filter straight
        // to the band the fitting would fill, instead of letting the fitting's
        // bilinear scaler skip most of the source pixels.
        FitBand band = ComputeFitBand(targetWidth, targetHeight, w, h);
        form = kFormI420;
        w = targetWidth;
        // Interlaced pictures are shrunk field by field, which wants whole
        // 4:2:0 field pairs.
        h = facts.interlaced && !oneField ? std::max(4, band.height & ~3) : std::max(2, band.height & ~1);
        layout.bandTop = band.top;
        layout.isBand = true;
    }
    layout.form = form;
    layout.width = w;
    layout.height = h;
    layout.frameBytes = PictureFormBytes(form, w, h);
    layout.sourceWidth = facts.width;
    layout.sourceHeight = facts.height;
    layout.sourceRate = facts.frameRate;
    using Fields = CFfmpegDecoder::FieldScaling;
    decoder.SetVideoOutput(form, w, h,
                           oneField ? Fields::kTopField : layout.isBand && facts.interlaced ? Fields::kApart
                                                                                           : Fields::kWhole);
    // 4:2:0 pictures shrink to the band with our own area filter where it
    // can; libswscale does the rest. Fields are shrunk apart, or only the
    // top one is taken.
    decoder.SetPlanarScaler(nullptr);
    layout.oneField = oneField;
    layout.shrinkFields = facts.interlaced && !oneField && facts.height % 4 == 0;
    // Pictures that the reader would otherwise convert or fit itself are
    // made ready on the decoding thread, which has time to spare beside a
    // cheap decoder, instead of on the thread that feeds the encoder.
    const bool planar = form == kFormI420 || form == kFormYV12;
    layout.fitted = !layout.isBand && !(planar && w == targetWidth && h == targetHeight);
    layout.queuedBytes = PictureFormBytes(kFormI420, targetWidth, targetHeight);
    state_.layout = layout;
    const int fields = layout.shrinkFields || oneField ? 2 : 1;
    const int outFields = layout.shrinkFields ? 2 : 1;
    if (layout.isBand && lumaShrinker_.Setup(facts.width, facts.height / fields, w, h / outFields) &&
        chromaShrinker_.Setup((facts.width + 1) / 2, (facts.height + 1) / 2 / fields, w / 2, h / 2 / outFields)) {
        decoder.SetPlanarScaler([this](const uint8_t* const planes[3], const int strides[3], int width, int height,
                                       uint8_t* out) { return ShrinkPicture(planes, strides, width, height, out); });
    }
    // The queue holds whole pictures (unless told, as many as kQueueBytes
    // hold: sixteen at DVD size), so that each lies in one piece: the
    // decoder writes it in place and the reader reads it there.
    const int record = RecordBytes();
    const int pictures = queuePictures_ > 0 ? queuePictures_ : std::max(2, kQueueBytes / record);
    if (!queue_.Init(pictures * record)) return false;
    // Packed and RGB pictures are converted at their own size before they
    // are fitted; planar ones are read where they lie and need no copy.
    if (!planar) sourcePicture_.Allocate(std::max(2, w & ~1), std::max(2, h & ~1));
    current_.Allocate(targetWidth, targetHeight);
    state_.currentHandedOver = false;
    return true;
}

bool CPicturePath::ShrinkPicture(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                 uint8_t* out) {
    const Layout& layout = state_.layout;
    if (width != layout.sourceWidth || height != layout.sourceHeight) return false;
    const int w = layout.width, h = layout.height;
    uint8_t* dst[3] = {out, out + size_t(w) * size_t(h), out + size_t(w) * size_t(h) * 5 / 4};
    const int dstStride[3] = {w, w / 2, w / 2};
    const int fields = layout.shrinkFields ? 2 : 1;
    // Each field of an interlaced picture is shrunk alone, into its own
    // rows of the output, so that the fields stay apart; or the top field
    // alone fills the output.
    for (int plane = 0; plane < 3; ++plane) {
        CAreaShrinker& shrinker = plane == 0 ? lumaShrinker_ : chromaShrinker_;
        if (layout.oneField) {
            shrinker.Shrink(planes[plane], strides[plane] * 2, dst[plane], dstStride[plane]);
            continue;
        }
        for (int f = 0; f < fields; ++f)
            shrinker.Shrink(planes[plane] + f * strides[plane], strides[plane] * fields,
                            dst[plane] + f * dstStride[plane], dstStride[plane] * fields);
    }
    return true;
}

bool CPicturePath::PrepareStill(CFfmpegDecoder& decoder, const SourceFacts& facts) {
    if (!Configure(decoder, facts)) return false;
    DecodedItem item;
    int kind;
    while ((kind = decoder.Next(item)) == kDecodedAudio) {
    }
    if (kind != kDecodedVideo) return false;
    if (state_.layout.fitted ? !FitDecoded(item.data, current_) : !ConvertQueued(item.data)) return false;
    if (!stillPicture_.Allocate(target_.width, target_.height)) return false;
    stillPicture_.CopyFrom(current_);
    state_.stillReady = true;
    return true;
}

bool CPicturePath::StillReady() const {
    return state_.stillReady && stillPicture_.width == target_.width && stillPicture_.height == target_.height;
}

void CPicturePath::Restart(double sourceRate) {
    state_.delivery = Delivery{};
    state_.delivery.rate.Reset(sourceRate, target_.rate);
}

void CPicturePath::Commit(uint8_t* space, const FrameHeader& header, const uint8_t* picture) {
    std::memset(space, 0, kHeaderBytes);
    std::memcpy(space, &header, sizeof header);
    if (state_.layout.fitted) {
        CYUV420Image queued;
        ViewI420(queued, space + kHeaderBytes, target_.width, target_.height);
        if (!FitDecoded(picture, queued)) queued.Clear();
    } else if (picture != space + kHeaderBytes) {
        std::memcpy(space + kHeaderBytes, picture, size_t(state_.layout.frameBytes));
    }
    queue_.Commit(RecordBytes());
}

void CPicturePath::Put(uint8_t* space, const DecodedItem& item) {
    Sending& s = state_.sending;
    // Each picture's entry is the time since the one before it (its own
    // length for the first), as the frame-rate conversion wants.
    const int64_t duration = PictureDuration(item.start, s.previousStart, item.duration, state_.layout.sourceRate);
    s.previousStart = item.start;
    const FrameHeader header{item.start, duration};
    if (space) {
        Commit(space, header, item.data);
    } else {
        s.header = header;
        s.picture = item.data;
        s.held = true;
    }
}

void CPicturePath::PutHeld(uint8_t* space) {
    Commit(space, state_.sending.header, state_.sending.picture);
    state_.sending.held = false;
}

bool CPicturePath::ConvertQueued(const uint8_t* data) {
    const Layout& layout = state_.layout;
    if (layout.fitted) {
        // Made ready on the decoding thread: 4:2:0 at the target size.
        CopyPlanar(data, current_.width, current_.height, false, current_, 0);
        state_.currentHandedOver = false;
        return true;
    }
    const int w = layout.width, h = layout.height;
    const bool planar = layout.form == kFormYV12 || layout.form == kFormI420;
    if (planar && (layout.isBand || (w == current_.width && h == current_.height))) {
        // Planar pictures already at the output width go straight to their
        // rows of the output picture; a buffer that came back from the
        // caller may hold anything where the bars are.
        if (state_.currentHandedOver && layout.isBand) PaintBars(current_, layout.bandTop, h);
        CopyPlanar(data, w, h, layout.form == kFormYV12, current_, layout.isBand ? layout.bandTop : 0);
        state_.currentHandedOver = false;
        return true;
    }
    if (!FitDecoded(data, current_)) return false;
    state_.currentHandedOver = false;
    return true;
}

bool CPicturePath::FitDecoded(const uint8_t* data, CYUV420Image& dst) {
    const Layout& layout = state_.layout;
    const int w = layout.width, h = layout.height;
    // Planar pictures are read where they lie (the fitting only reads its
    // source); the other forms are converted into sourcePicture_ first.
    CYUV420Image planar;
    CYUV420Image& src = layout.form == kFormI420 || layout.form == kFormYV12 ? planar : sourcePicture_;
    switch (layout.form) {
    case kFormYV12:
    case kFormI420:
        ViewI420(planar, const_cast<uint8_t*>(data), w, h);
        if (layout.form == kFormYV12) std::swap(planar.Cb, planar.Cr);
        break;
    case kFormYUY2: Yuy2ToYuv420(data, src, w * 2); break;
    case kFormUYVY: UyvyToYuv420(data, src, w * 2); break;
    case kFormRGB32:
        // Our RGB32 pictures are top-down: start at the last row.
        RgbToYuv420(data + static_cast<size_t>(w) * 4 * (src.height - 1), -w * 4, src, src.height, 4, false);
        break;
    }
    if (src.width == dst.width && src.height == dst.height) {
        dst.CopyFrom(src);
        return true;
    }
    return FitPicture(dst, src);
}

int CPicturePath::ReadStill(CYUV420Image& picture, int64_t limit) {
    Delivery& d = state_.delivery;
    if (!state_.stillReady || d.outputFrames >= limit) return 0;
    int fade = static_cast<int>(target_.rate * 3);
    int hold = static_cast<int>(target_.rate * 5);
    int num, den;
    StillFadeLevel(static_cast<int>(d.outputFrames), fade, hold, &num, &den);
    picture.CopyFrom(stillPicture_);
    if (num != den) {
        for (int i = 0; i < picture.lumaSize; ++i) picture.Y[i] = static_cast<uint8_t>(picture.Y[i] * num / den);
        for (int i = 0; i < picture.chromaSize; ++i) {
            picture.Cb[i] = static_cast<uint8_t>(128 + (picture.Cb[i] - 128) * num / den);
            picture.Cr[i] = static_cast<uint8_t>(128 + (picture.Cr[i] - 128) * num / den);
        }
    }
    ++d.outputFrames;
    return 1;
}

int CPicturePath::Read(CYUV420Image& picture, bool video, bool still, int64_t duration) {
    if (picture.Empty() || picture.width != target_.width || picture.height != target_.height)
        if (!picture.Allocate(target_.width, target_.height)) return 0;
    const int64_t limit = duration < 0 ? -1 : static_cast<int64_t>(duration / 1e7 * target_.rate);
    Delivery& d = state_.delivery;

    if (!video) {
        // Sound only: a plain black picture for as long as the sound lasts.
        if (limit >= 0 && d.outputFrames >= limit) return 0;
        picture.Clear();
        ++d.outputFrames;
        return 1;
    }
    if (still) return ReadStill(picture, limit);

    if (current_.Empty()) return 0;
    if (d.rate.NeedsFrame()) {
        // Take source pictures until one reaches past this output time; those
        // before it are dropped (a faster source than the output). Each is
        // read where it lies in the queue.
        const int record = RecordBytes();
        const uint8_t* taken = nullptr;
        while (d.rate.NeedsFrame()) {
            if (taken) queue_.Release(record);
            taken = nullptr;
            if (d.ended) return 0;
            taken = queue_.ReadSpan(record);
            if (!taken) {
                d.ended = true;
                return 0;
            }
            FrameHeader header;
            std::memcpy(&header, taken, sizeof header);
            d.rate.TakeFrame(header.duration);
        }
        const bool converted = ConvertQueued(taken + kHeaderBytes);
        queue_.Release(record);
        if (!converted) return 0;
        d.haveCurrent = true;
    }
    d.rate.AdvanceOutput();
    if (!d.haveCurrent) return 0;
    if (d.rate.NeedsFrame()) {
        // The next output takes a new picture, so this one is handed over
        // instead of copied; current_ takes the caller's old buffer.
        picture.Swap(current_);
        state_.currentHandedOver = true;
    } else {
        picture.CopyFrom(current_);
    }
    ++d.outputFrames;
    return 1;
}

}  // namespace lumivale
