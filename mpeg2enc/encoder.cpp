#include "mpeg2enc/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <immintrin.h>

#include "core/diag_log.h"
#include "core/dvd_params.h"
#include "core/media_time.h"
#include "core/profile_text.h"
#include "core/ui_text.h"
#include "core/video.h"
#include "mpeg2enc/coefficient_coder.h"
#include "picture/pixel_convert.h"
#include "mpeg2enc/vlc_tables.h"

namespace lumivale {

namespace {

// ISO/IEC 13818-2 Table 6-4.
double FrameRateOf(int code) {
    static constexpr double kRates[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
    return code >= 1 && code <= 8 ? kRates[code] : 0.0;
}

constexpr uint32_t kBitRateValue = 20500;  // 8 200 000 / 400, whatever the target
constexpr uint32_t kVbvBufferSize = 112;
constexpr const char* kSection = "QXMPG";

bool ValidSize(int w, int h) { return w >= 16 && h >= 16 && w % 16 == 0 && h % 16 == 0 && w < 4096 && h < 4096; }

struct SliceStateData {
    int dcPred[3] = {0, 0, 0};
    int pmvX = 0, pmvY = 0;    // forward motion vector predictors
    int pmvBX = 0, pmvBY = 0;  // backward ones (B pictures)
    int prevCoded = -1;
    int prevDirections = 0;  // the last macroblock's kMbForward | kMbBackward (0: intra or none)
};

inline void PutVlc(CBitWriter& w, const Vlc& v) { w.Put(v.code, v.len); }

std::string CutCaption(const std::string& caption) {
    if (caption.size() <= 48) return caption;
    return caption.substr(0, 45) + "...";
}

}  // namespace

struct SliceState : SliceStateData {};

// A thread that runs one job at a time for its encoder.
struct CEncoder::Helper {
    std::mutex m;
    std::condition_variable wake, done;
    std::function<void()> job;
    uint64_t posted = 0, finished = 0;
    bool quit = false;
    std::thread thread{[this] { Loop(); }};

    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }
    void Post(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> lock(m);
            job = std::move(f);
            ++posted;
        }
        wake.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m);
        done.wait(lock, [&] { return finished == posted; });
    }
    void Loop() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            wake.wait(lock, [&] { return quit || posted != seen; });
            if (quit) return;
            seen = posted;
            std::function<void()> f = std::move(job);
            lock.unlock();
            f();
            lock.lock();
            finished = seen;
            done.notify_one();
        }
    }
};

CEncoder::CEncoder() : prim_(Primitives()), writer_(kGopBufferBytes) { pictureStart_.fill(kNoPicture); }

CEncoder::~CEncoder() = default;

void CEncoder::RunOnThreads(void (CEncoder::*job)(int)) {
    if (threads_ < 2) {
        (this->*job)(0);
        (this->*job)(1);
        return;
    }
    if (!helper_) {
        try {
            helper_ = std::make_unique<Helper>();
        } catch (const std::exception&) {
            // No thread to be had: the same work, one half after the other.
            Log("encoder: no second thread; coding on one");
            threads_ = 1;
            (this->*job)(0);
            (this->*job)(1);
            return;
        }
    }
    helper_->Post([this, job] { (this->*job)(1); });
    (this->*job)(0);
    helper_->Wait();
}

// Motion estimation of the upper (0) or lower (1) half of the macroblock rows.
void CEncoder::EstimateMotion(int half) {
    const int split = mbHeight_ / 2;
    const int begin = half == 0 ? 0 : split, end = half == 0 ? split : mbHeight_;
    CMotionSearch search(prim_, halfPel_, CMotionSearch::VectorCostFor(quantiser_));
    if (pictureType_ == 3) {
        motionCost_[half] = search.EstimateBRows(in_->image, past_->image, future_->image, bFrame_, bwdVectors_,
                                                 fwdSeed_, bwdSeed_, bFrame_.image, begin, end,
                                                 motionGiven_ ? &fwdHints_ : nullptr,
                                                 motionGiven_ ? &bwdHints_ : nullptr);
        return;
    }
    const CFrame* hints = motionGiven_ ? &fwdHints_ : nullptr;
    motionCost_[half] = search.EstimateRows(in_->image, ref_->image, *cur_, *ref_, begin, end, hints);
}

void CEncoder::SetInterlace(int interlaced, int topFieldFirst) {
    progressiveFrame_ = interlaced ? 0 : 1;
    topFieldFirst_ = (topFieldFirst || !interlaced) ? 1 : 0;
}

int CEncoder::Configure(int width, int height, int aspect, int videoFormat, int frameRateCode, double bitRate,
                        const Matrix& intra, bool loadIntra, const Matrix& nonIntra, bool loadNonIntra, int gop,
                        int topFieldFirst) {
    initialised_ = false;
    if (!ValidSize(width, height)) {
        Log("encoder: picture size %dx%d is not a multiple of 16", width, height);
        return 0;
    }
    width_ = width;
    height_ = height;
    mbWidth_ = width / 16;
    mbHeight_ = height / 16;
    mbCount_ = mbWidth_ * mbHeight_;
    aspect_ = aspect >= 1 && aspect <= 3 ? aspect : 2;
    videoFormat_ = videoFormat == 1 ? 1 : 2;
    frameRateCode_ = FrameRateOf(frameRateCode) > 0 ? frameRateCode : 4;
    frameRate_ = FrameRateOf(frameRateCode_);
    targetBitRate_ = bitRate;
    intraMatrix_ = intra;
    nonIntraMatrix_ = nonIntra;
    loadIntra_ = loadIntra;
    loadNonIntra_ = loadNonIntra;
    gopLength_ = gop >= 1 && gop <= 255 ? gop : 15;
    topFieldFirst_ = topFieldFirst;
    progressiveFrame_ = 1;
    totalFrames_ = kDefaultTotalFrames;

    for (CFrame* f : {&frames_[0], &frames_[1], &frames_[2], &bFrame_, &bwdVectors_, &fwdSeed_, &bwdSeed_,
                      &fwdHints_, &bwdHints_})
        if (!f->Allocate(width, height)) return 0;
    pending_.clear();
    spare_.clear();
    held_.reset();
    try {
        rowWriters_ = std::vector<RowWriter>(size_t(mbHeight_));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    rate_.ResetRate(targetBitRate_, frameRate_);
    if (!rate_.HasBudget())
        Log("encoder: target bit rate %.0f leaves no budget; coding with the coarsest quantiser", bitRate);
    quant_.Build(intraMatrix_, nonIntraMatrix_);
    writer_.Reset();
    frameCounter_ = firstFrameOffset_ = gopFirstFrame_ = 0;
    nextDts_ = 0;
    nextPts_ = uint32_t(90000.0 / frameRate_);
    initialised_ = true;
    return 1;
}

int CEncoder::InitFromParams(const CDVDParams& p) {
    const Matrix flat = [] {
        Matrix m;
        m.fill(16);
        return m;
    }();
    Matrix intra, nonIntra;
    bool li = false, ln = false;
    if (!ParseMatrixText(p.intraMatrix, kDefaultIntraMatrix, intra, &li)) {
        Log("encoder: intra matrix text is not valid; using the default matrix");
        intra = kDefaultIntraMatrix;
    }
    if (!ParseMatrixText(p.interMatrix, flat, nonIntra, &ln)) {
        Log("encoder: non-intra matrix text is not valid; using the default matrix");
        nonIntra = flat;
    }
    caption_ = p.caption;
    // A DVD's group holds at most 15 pictures at 25 Hz, 18 at 29.97 Hz.
    const int pal = p.tvStandard == 1;
    const int ok = Configure(p.width, p.height, p.aspectCode, pal ? 1 : 2, p.frameRateCode, p.videoBitRate, intra,
                             li, nonIntra, ln, FrameRateOf(p.frameRateCode) > 0 && FrameRateOf(p.frameRateCode) < 26.0 ? 15 : 18, 1);
    SetBFrames(p.bFrames);
    return ok;
}

int CEncoder::InitFromSettings(const std::string& file) {
    auto text = [&](const char* key, const char* def) {
        std::string v = ReadProfileString(file, kSection, key, def);
        if (v.size() > 2047) v.resize(2047);
        return v;
    };
    const int width = std::atoi(text("OutputWidth", "720").c_str());
    const int height = std::atoi(text("OutputHeight", "480").c_str());
    const std::string aspectText = text("AspectRatio", "4:3");
    const int aspect = aspectText == "1:1" ? 1 : aspectText == "16:9" ? 3 : 2;
    const int format = text("VideoFormat", "NTSC") == "PAL" ? 1 : 2;
    const int rateCode = text("FrameRate", "29.97") == "25" ? 3 : 4;
    int gop = std::atoi(text("MaxKeyframeInterval", "15").c_str());
    if (gop < 1 || gop > 255) gop = 15;
    double bitRate = std::atof(text("TargetBitRate", "7000000.0").c_str());
    if (!(bitRate >= 256000.0 && bitRate <= 15000000.0)) bitRate = 7000000.0;
    Matrix flat;
    flat.fill(16);
    Matrix intra = kDefaultIntraMatrix, nonIntra = flat;
    bool li = false, ln = false;
    if (!ParseMatrixText(text("IntraQuantMatrix", "Default"), kDefaultIntraMatrix, intra, &li)) intra = kDefaultIntraMatrix;
    if (!ParseMatrixText(text("InterQuantMatrix", "Default"), flat, nonIntra, &ln)) nonIntra = flat;
    const std::string bText = text("BFrames", "2");
    const int bFrames = bText.size() == 1 && bText[0] >= '0' && bText[0] <= '2' ? bText[0] - '0' : 2;
    outputFileName_ = text("OutputVideoFileName", "./qxmpg.m2v");
    const long long maxSize = std::atoll(text("MaxMpegFileSize", "1024000000").c_str());
    maxFileSize_ = maxSize >= 256 && maxSize <= 1024000000 ? int(maxSize) : 1024000000;
    // A size the encoder cannot code falls back to the default, like any
    // other invalid setting.
    const bool sizeOk = ValidSize(width, height);
    const int ok = Configure(sizeOk ? width : 720, sizeOk ? height : 480, aspect, format, rateCode, bitRate, intra,
                             li, nonIntra, ln, gop, 0);
    SetBFrames(bFrames);
    return ok;
}

int CEncoder::Start() {
    if (!initialised_) return 0;
    frameCounter_ = 0;
    firstFrameOffset_ = 0;
    gopFirstFrame_ = 0;
    writer_.Reset();
    readPos_ = dataEnd_ = 0;
    pictureStart_.fill(kNoPicture);
    codedInGroup_ = 0;
    gopComplete_ = streamFinished_ = endReported_ = cancelled_ = false;
    for (auto& p : pending_) spare_.push_back(std::move(p));
    pending_.clear();
    if (held_) spare_.push_back(std::move(held_));
    fetched_ = 0;
    scenesCut_ = 0;
    sceneCut_.Reset();
    nextDts_ = 0;
    nextPts_ = uint32_t(90000.0 / frameRate_);
    rate_.ResetRate(targetBitRate_, frameRate_);
    if (progress_) {
        std::string msg = GetText(text::kEncodingCaption);
        const auto at = msg.find("%s");
        if (at != std::string::npos) msg.replace(at, 2, CutCaption(caption_));
        progress_->SetCaption(msg);
        progress_->Update(0, ProgressTotal());
    }
    return 1;
}

uint32_t CEncoder::TimeCode(int p, double frameRate) {
    const int r = int(frameRate + 0.5);
    const int pictures = p % r;
    const int s = p / r;
    const int seconds = s % 60, minutes = (s / 60) % 60, hours = (s / 3600) % 24;
    return uint32_t(hours) << 19 | uint32_t(minutes) << 13 | 1u << 12 | uint32_t(seconds) << 6 | uint32_t(pictures);
}

bool CEncoder::FetchFrame(Pending& into) {
    CFrame& f = into.frame;
    if (!source_ || !source_->NextPicture(f.image)) return false;
    if (flip_) FlipVertical(f.image);
    // A source's vectors belong to the picture as it gave it, not flipped.
    into.hinted = !flip_ && source_->TakeMotion(f.macroblocks, f.vectorX, f.vectorY);
    into.cut = sceneCut_.Analyse(f.image) && sceneCuts_;
    return true;
}

bool CEncoder::TakePicture() {
    if (fetched_ >= totalFrames_) return false;
    std::unique_ptr<Pending> p;
    if (!spare_.empty()) {
        p = std::move(spare_.back());
        spare_.pop_back();
    } else {
        try {
            p = std::make_unique<Pending>();
        } catch (const std::bad_alloc&) {
            Log("encoder: no memory for another picture; the stream ends here");
            return false;
        }
        if (!p->frame.Allocate(width_, height_)) {
            Log("encoder: no memory for another picture; the stream ends here");
            return false;
        }
    }
    if (!FetchFrame(*p)) {
        spare_.push_back(std::move(p));
        return false;
    }
    ++fetched_;
    pending_.push_back(std::move(p));
    return true;
}

void CEncoder::WriteSequenceHeaders() {
    CBitWriter& w = writer_;
    w.StartCode(0x1B3);
    w.Put(uint32_t(width_) & 0xFFF, 12);
    w.Put(uint32_t(height_) & 0xFFF, 12);
    w.Put(uint32_t(aspect_), 4);
    w.Put(uint32_t(frameRateCode_), 4);
    w.Put(kBitRateValue & 0x3FFFF, 18);
    w.Put(1, 1);
    w.Put(kVbvBufferSize & 0x3FF, 10);
    w.Put(0, 1);  // constrained_parameters_flag
    w.Put(loadIntra_ ? 1 : 0, 1);
    if (loadIntra_)
        for (int i = 0; i < 64; ++i) w.Put(intraMatrix_[kZigzagScan[i]], 8);
    w.Put(loadNonIntra_ ? 1 : 0, 1);
    if (loadNonIntra_)
        for (int i = 0; i < 64; ++i) w.Put(nonIntraMatrix_[kZigzagScan[i]], 8);

    w.StartCode(0x1B5);  // sequence extension
    w.Put(1, 4);
    w.Put(0x48, 8);      // Main Profile at Main Level
    w.Put(0, 1);         // progressive_sequence
    w.Put(1, 2);         // 4:2:0
    w.Put(uint32_t(width_ >> 12), 2);
    w.Put(uint32_t(height_ >> 12), 2);
    w.Put(kBitRateValue >> 18, 12);
    w.Put(1, 1);
    w.Put(kVbvBufferSize >> 10, 8);
    w.Put(0, 1);  // low_delay
    w.Put(0, 2);
    w.Put(0, 5);

    w.StartCode(0x1B5);  // sequence display extension
    w.Put(2, 4);
    w.Put(uint32_t(videoFormat_), 3);
    w.Put(1, 1);
    w.Put(5, 8);
    w.Put(5, 8);
    w.Put(4, 8);
    w.Put(uint32_t(width_), 14);
    w.Put(1, 1);
    w.Put(uint32_t(height_), 14);
}

void CEncoder::WriteGopHeader(int picture) {
    writer_.StartCode(0x1B8);
    writer_.Put(TimeCode(picture, frameRate_), 25);
    writer_.Put(1, 1);  // closed_gop
    writer_.Put(0, 1);  // broken_link
}

void CEncoder::WritePictureHeaders(int temporalReference) {
    CBitWriter& w = writer_;
    const bool intra = pictureType_ == 1, bPicture = pictureType_ == 3;
    w.StartCode(0x100);
    w.Put(uint32_t(temporalReference) & 0x3FF, 10);
    w.Put(uint32_t(pictureType_), 3);
    w.Put(0xFFFF, 16);  // vbv_delay
    if (!intra) {
        w.Put(0, 1);  // full_pel_forward_vector
        w.Put(7, 3);  // forward_f_code
    }
    if (bPicture) {
        w.Put(0, 1);  // full_pel_backward_vector
        w.Put(7, 3);  // backward_f_code
    }
    w.Put(0, 1);  // extra_bit_picture

    w.StartCode(0x1B5);  // picture coding extension
    w.Put(8, 4);
    const uint32_t f = intra ? 15 : uint32_t(fCode_);
    const uint32_t b = bPicture ? uint32_t(bCode_) : 15;
    w.Put(f, 4);
    w.Put(f, 4);
    w.Put(b, 4);
    w.Put(b, 4);
    w.Put(dcNineBits_ ? 1 : 0, 2);  // intra_dc_precision: 9 or 8 bits
    w.Put(3, 2);  // frame picture
    w.Put(uint32_t(topFieldFirst_), 1);
    // frame_pred_frame_dct: every macroblock is predicted and transformed
    // as a frame, so no macroblock carries frame_motion_type or dct_type
    // (three bits of most coded macroblocks).
    w.Put(1, 1);
    w.Put(0, 1);  // concealment_motion_vectors
    w.Put(1, 1);  // q_scale_type
    w.Put(intraVlc_ ? 1 : 0, 1);
    w.Put(alternateScan_ ? 1 : 0, 1);
    w.Put(0, 1);  // repeat_first_field
    w.Put(uint32_t(progressiveFrame_), 1);  // chroma_420_type
    w.Put(uint32_t(progressiveFrame_), 1);
    w.Put(0, 1);  // composite_display_flag
}

void CEncoder::CodeMacroblock(int n, int mbx, int mby, CBitWriter& w, SliceState& s) {
    CFrame& cur = *cur_;
    const CYUV420Image& in = in_->image;
    CYUV420Image& rec = cur.image;
    int32_t type = cur.mbType[n];
    const int vx = cur.vectorX[n], vy = cur.vectorY[n];
    const int q = quantiser_;
    cur.quantiser[n] = q;
    const bool intra = (type & kMbIntra) != 0;
    const bool pPicture = pictureType_ == 2;
    const bool bPicture = pictureType_ == 3;
    const int bx = bPicture ? bwdVectors_.vectorX[n] : 0, by = bPicture ? bwdVectors_.vectorY[n] : 0;

    if (bPicture && !intra)
        PredictBMacroblock(prim_, past_->image, future_->image, rec, mbx, mby, type, vx, vy, bx, by);
    else
        PredictMacroblock(prim_, ref_->image, rec, mbx, mby, type, vx, vy);

    // Residual of the six blocks, then the forward transform.
    // The six blocks live only while their macroblock is coded: a small
    // buffer on this thread's stack stays in the first-level cache, where
    // one slot per macroblock of the picture (a megabyte at 720x480) cost a
    // cache miss for every block written.
    alignas(64) int16_t coefficients[384];
    int16_t* blk = coefficients;
    uint8_t* dst[6];
    int dstStride[6];
    bool zero[6];
    const int emptyBelow = quant_.NonIntra().emptyBelow[q];
    const int x0 = mbx * 16, y0 = mby * 16;
    for (int b = 0; b < 6; ++b) {
        const uint8_t* src;
        int stride;
        if (b < 4) {
            const int bx = x0 + (b & 1) * 8, by = y0 + (b >> 1) * 8;
            src = in.Y + by * in.lumaStride + bx;
            dst[b] = rec.Y + by * rec.lumaStride + bx;
            stride = in.lumaStride;
        } else {
            const size_t off = size_t(y0 / 2) * size_t(in.chromaStride) + size_t(x0 / 2);
            src = (b == 4 ? in.Cb : in.Cr) + off;
            dst[b] = (b == 4 ? rec.Cb : rec.Cr) + off;
            stride = in.chromaStride;
        }
        dstStride[b] = stride;
        // A block predicted exactly or nearly so transforms and quantises
        // to nothing. Luma blocks go in side-by-side pairs.
        if (b < 4) {
            if (b & 1) continue;
            const int sums = prim_.residual16x8(src, dst[b], stride, blk + b * 64);
            zero[b] = !intra && (sums & 0xFFFF) < emptyBelow;
            zero[b + 1] = !intra && (sums >> 16) < emptyBelow;
            continue;
        }
        const int sum = prim_.residual8x8(src, dst[b], stride, blk + b * 64);
        zero[b] = !intra && sum < emptyBelow;
    }
    // Blocks go through the transform in pairs (the transform of a zero
    // block is zero, so a pair with one zero block is still exact).
    for (int b = 0; b < 6; b += 2)
        if (!zero[b] || !zero[b + 1]) prim_.fdctPair(blk + b * 64);

    int cbp = 0;
    uint64_t mask[6] = {};
    if (intra) {
        const QuantRows& rows = quant_.Intra();
        for (int b = 0; b < 6; ++b) {
            int16_t* o = blk + b * 64;
            const int dc = o[0];
            mask[b] = prim_.quantIntra(o, rows.product[q], rows.reciprocal[q]);
            o[0] = int16_t(QuantiseDc(dc, dcNineBits_));
        }
        cbp = 63;
    } else {
        const QuantRows& rows = quant_.NonIntra();
        for (int b = 0; b < 6; ++b) {
            if (zero[b]) continue;
            mask[b] = prim_.quantNonIntra(blk + b * 64, rows.weight, rows.reciprocal[q], rows.firstNonZero[q]);
            if (mask[b]) cbp |= 32 >> b;
        }
    }

    if (pPicture && !intra && cbp == 0) {
        if (!(type & kMbForward) && mbx > 0 && mbx < mbWidth_ - 1) {
            // Skipped: the decoder predicts from the co-located block, which
            // is exactly the prediction already in place.
            s.dcPred[0] = s.dcPred[1] = s.dcPred[2] = 0;
            s.pmvX = s.pmvY = 0;
            cur.mbType[n] = 0;
            return;
        }
        type |= kMbForward;
    }
    const int directions = type & (kMbForward | kMbBackward);
    if (bPicture && !intra && cbp == 0 && mbx > 0 && mbx < mbWidth_ - 1 && directions == s.prevDirections &&
        (!(type & kMbForward) || (vx == s.pmvX && vy == s.pmvY)) &&
        (!(type & kMbBackward) || (bx == s.pmvBX && by == s.pmvBY))) {
        // Skipped: a decoder repeats the macroblock before's directions and
        // vectors, which are this one's; its vector predictors stay.
        s.dcPred[0] = s.dcPred[1] = s.dcPred[2] = 0;
        cur.mbType[n] = directions;
        return;
    }
    if (!intra && cbp) type |= kMbPattern;
    cur.mbType[n] = type;

    int inc = mbx - s.prevCoded;
    s.prevCoded = mbx;
    while (inc > 33) {
        PutVlc(w, kAddressEscape);
        inc -= 33;
    }
    PutVlc(w, kAddressIncrement[inc]);

    const bool forward = (type & kMbForward) != 0;
    const bool backward = (type & kMbBackward) != 0;
    if (bPicture) {
        // Table B-4: interpolated 1x, backward 01x, forward 001x (x: coded
        // pattern), intra 00011.
        if (intra)
            w.Put(3, 5);
        else if (forward && backward)
            w.Put(cbp ? 3 : 2, 2);
        else if (backward)
            w.Put(cbp ? 3 : 2, 3);
        else
            w.Put(cbp ? 3 : 2, 4);
    } else if (!pPicture) {
        w.Put(1, 1);  // intra
    } else if (intra) {
        w.Put(3, 5);
    } else if (forward && cbp) {
        w.Put(1, 1);
    } else if (cbp) {
        w.Put(1, 2);
    } else {
        w.Put(1, 3);
    }
    if (forward) {
        PutMotionDelta(w, vx - s.pmvX, fCode_ - 1);
        PutMotionDelta(w, vy - s.pmvY, fCode_ - 1);
        s.pmvX = vx;
        s.pmvY = vy;
    } else if (!bPicture || intra) {
        // P pictures reset the predictors at every macroblock without a
        // forward vector, B pictures only at intra ones.
        s.pmvX = s.pmvY = 0;
    }
    if (backward) {
        PutMotionDelta(w, bx - s.pmvBX, bCode_ - 1);
        PutMotionDelta(w, by - s.pmvBY, bCode_ - 1);
        s.pmvBX = bx;
        s.pmvBY = by;
    } else if (intra) {
        s.pmvBX = s.pmvBY = 0;
    }
    s.prevDirections = intra ? 0 : directions;
    if (!intra && cbp) PutVlc(w, kCodedBlockPattern[cbp]);

    if (intra) {
        for (int b = 0; b < 6; ++b) {
            const int cc = b < 4 ? 0 : b - 3;
            PutIntraBlock(w, blk + b * 64, mask[b], cc, s.dcPred[cc], intraVlc_, alternateScan_);
        }
    } else {
        for (int b = 0; b < 6; ++b)
            if (cbp & (32 >> b)) PutNonIntraBlock(w, blk + b * 64, mask[b], alternateScan_);
        s.dcPred[0] = s.dcPred[1] = s.dcPred[2] = 0;
    }
    // Nothing predicts from a B picture: it is not reconstructed.
    if (bPicture) return;

    // Reconstruction the next picture predicts from. A block with no level
    // but the first (common in intra blocks of busy pictures) has only that
    // coefficient and mismatch control's at 63 once inverse quantised.
    const uint16_t* p = intra ? quant_.Intra().product[q] : quant_.NonIntra().product[q];
    for (int b = 0; b < 6; ++b) {
        if (!(cbp & (32 >> b))) continue;
        int16_t* c = blk + b * 64;
        const bool loneDc = (mask[b] & ~uint64_t(1)) == 0;
        if (intra) {
            // The inverse quantiser takes DC levels of 9-bit precision.
            if (!dcNineBits_) c[0] = int16_t(2 * c[0]);
            if (loneDc)
                DequantiseLoneIntraDc(c);
            else
                prim_.dequantIntra(c, p);
        } else {
            prim_.dequantNonIntra(c, p, mask[b]);
        }
        if (loneDc)
            prim_.idctDcAdd(c[0], c[63], dst[b], dstStride[b]);
        else
            prim_.idctAdd(c, dst[b], dstStride[b]);
    }
}

void CEncoder::CodeRow(int row, CBitWriter& w) {
    SliceState s;
    w.StartCode(0x101 + uint32_t(row));
    w.Put(uint32_t(NonLinearCode(quantiser_)), 5);
    w.Put(0, 1);  // extra_bit_slice
    for (int mbx = 0; mbx < mbWidth_; ++mbx) {
        if (mbx + 1 < mbWidth_) PrefetchMacroblock(row * mbWidth_ + mbx + 1, mbx + 1, row);
        CodeMacroblock(row * mbWidth_ + mbx, mbx, row, w, s);
    }
}

void CEncoder::PrefetchMacroblock(int n, int mbx, int mby) const {
    const CYUV420Image& in = in_->image;
    const CYUV420Image& ref = ref_->image;
    const int x0 = mbx * 16, y0 = mby * 16;
    const size_t chroma = size_t(y0 / 2) * size_t(in.chromaStride) + size_t(x0 / 2);
    for (int y = 0; y < 16; ++y)
        _mm_prefetch(reinterpret_cast<const char*>(in.Y + (y0 + y) * in.lumaStride + x0), _MM_HINT_T0);
    for (int y = 0; y < 8; ++y) {
        _mm_prefetch(reinterpret_cast<const char*>(in.Cb + chroma + size_t(y) * in.chromaStride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(in.Cr + chroma + size_t(y) * in.chromaStride), _MM_HINT_T0);
    }
    if (!(cur_->mbType[n] & kMbForward)) return;
    // The prediction's 17 x 17 samples (rows and columns of the half-sample
    // step included), inside the padded reference.
    const uint8_t* p = ref.Y + (y0 + (cur_->vectorY[n] >> 1)) * ref.lumaStride + x0 + (cur_->vectorX[n] >> 1);
    for (int y = 0; y < 17; ++y, p += ref.lumaStride) {
        _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p + 16), _MM_HINT_T0);
    }
}


int CEncoder::TakeRow(bool fromBottom) {
    uint32_t open = openRows_.load();
    for (;;) {
        const uint32_t top = open & 0xFFFF, end = open >> 16;
        if (top >= end) return -1;
        const uint32_t next = fromBottom ? (end - 1) << 16 | top : end << 16 | (top + 1);
        if (openRows_.compare_exchange_weak(open, next)) return int(fromBottom ? end - 1 : top);
    }
}

void CEncoder::CodeRows(int threadIndex) {
    for (;;) {
        const int r = TakeRow(threadIndex == 1);
        if (r < 0) break;
        CBitWriter& w = rowWriters_[size_t(r)].w;
        w.Reset();
        CodeRow(r, w);
        w.Flush();
    }
}

void CEncoder::Assist() {
    assistBusy_.fetch_add(1);
    if (rowsOpen_.load()) CodeRows(2);
    assistBusy_.fetch_sub(1);
}

void CEncoder::ChooseCodingTools() {
    // Measured on detailed progressive pictures coded intra: zigzag scan took
    // 3-4 % fewer bits than alternate scan at every quantiser (alternate
    // scan is kept for interlaced pictures, whose frame blocks hold strong
    // vertical detail); Table B-15 took 10-15 % fewer than B-14 at quantiser
    // 4 but 2-7 % more from 16 up; 8-bit DC took 2-6 % fewer bits than
    // 9-bit for the same quality from quantiser 8 up, and cost quality
    // below it.
    alternateScan_ = progressiveFrame_ == 0;
    intraVlc_ = quantiser_ < kTableB15Below;
    dcNineBits_ = quantiser_ < kNineBitDcBelow;
}

double CEncoder::IntraComplexity() const {
    uint64_t deviation = 0;
    const CYUV420Image& in = in_->image;
    for (int y = 0; y + 16 <= in.height; y += 16)
        for (int x = 0; x + 16 <= in.width; x += 16)
            deviation += prim_.deviation16(in.Y + y * in.lumaStride + x, in.lumaStride);
    return double(deviation);
}

void CEncoder::CodeSlices() {
    openRows_.store(uint32_t(mbHeight_) << 16);
    rowsOpen_.store(true);
    if (assistSignal_) assistSignal_();
    RunOnThreads(&CEncoder::CodeRows);
    // Close the slices before waiting: an assisting thread that looks now
    // finds them closed; one that looked before is counted and finishes the
    // slice it took (or finds none left).
    rowsOpen_.store(false);
    for (int spin = 0; assistBusy_.load() != 0; ++spin) {
        if (spin < 4096) _mm_pause();
        else std::this_thread::yield();
    }
}

void CEncoder::PrepareBSearch(const Pending& picture, int forward, int backward) {
    // Seeds: the future reference's vectors (spanning both distances)
    // scaled to each, as if the motion were steady.
    const int span = forward + backward;
    const CFrame& f = *future_;
    auto scaled = [](int v, int num, int den) {
        const int t = v * num;
        return t >= 0 ? (t + den / 2) / den : -((den / 2 - t) / den);
    };
    for (int k = 0; k < mbCount_; ++k) {
        fwdSeed_.vectorX[k] = scaled(f.vectorX[k], forward, span);
        fwdSeed_.vectorY[k] = scaled(f.vectorY[k], forward, span);
        bwdSeed_.vectorX[k] = scaled(f.vectorX[k], -backward, span);
        bwdSeed_.vectorY[k] = scaled(f.vectorY[k], -backward, span);
    }
    // The source's vectors (against the picture before this one) stretched
    // to the distances, clamped to the search's reach.
    motionGiven_ = picture.hinted;
    if (!motionGiven_) return;
    const CFrame& h = picture.frame;
    auto reach = [](int v) { return std::clamp(v, -2 * CMotionSearch::kRange, 2 * CMotionSearch::kRange); };
    for (int k = 0; k < mbCount_; ++k) {
        fwdHints_.vectorX[k] = reach(h.vectorX[k] * forward);
        fwdHints_.vectorY[k] = reach(h.vectorY[k] * forward);
        bwdHints_.vectorX[k] = reach(-h.vectorX[k] * backward);
        bwdHints_.vectorY[k] = reach(-h.vectorY[k] * backward);
    }
}

bool CEncoder::EncodePicture(Pending& picture, int type, int display, int forward, int backward) {
    writer_.AlignToByte();
    const int c = codedInGroup_++;
    pictureStart_[size_t(c)] = writer_.BytePosition();
    pictureDisplay_[size_t(c)] = display;
    const int p = frameCounter_ - firstFrameOffset_;
    ++frameCounter_;
    const bool intra = type == 1;
    const bool bPicture = type == 3;
    pictureType_ = type;
    in_ = &picture.frame;
    // An I or P picture is coded into the free reference frame, a B picture
    // into its own.
    cur_ = bPicture ? &bFrame_ : work_;
    ref_ = bPicture ? past_ : future_;

    if (intra) {
        gopFirstFrame_ = p;
        WriteSequenceHeaders();
        WriteGopHeader(p);
        rate_.PlanPicture(IntraComplexity(), true);
    }
    quantiser_ = intra ? rate_.IntraQuantiser() : bPicture ? rate_.BQuantiser() : rate_.Quantiser();
    // Motion estimation searches the upper and the lower half of the
    // macroblock rows apart (on two threads when set), neither using the
    // other's vectors. Every slice then starts on a byte boundary with its
    // own predictors, so rows can be coded apart and joined byte for byte:
    // the stream does not depend on the thread count. When the source gave
    // vectors with the picture, the search only refines them.
    CFrame& cur = *cur_;
    fCode_ = bCode_ = 1;
    if (bPicture) {
        PrepareBSearch(picture, forward, backward);
    } else if (!intra) {
        // The source's vectors reach one picture back; a P picture after B
        // pictures looks further.
        motionGiven_ = picture.hinted;
        if (motionGiven_)
            for (int k = 0; k < mbCount_; ++k) {
                const int r = 2 * CMotionSearch::kRange;
                fwdHints_.vectorX[k] = std::clamp(picture.frame.vectorX[k] * forward, -r, r);
                fwdHints_.vectorY[k] = std::clamp(picture.frame.vectorY[k] * forward, -r, r);
            }
    }
    if (!intra) {
        RunOnThreads(&CEncoder::EstimateMotion);
        // The smallest f_code that holds every vector a macroblock uses:
        // long residual bits on every vector of a picture with small motion
        // cost several percent.
        int lo = 0, hi = 0, bLo = 0, bHi = 0;
        for (int k = 0; k < mbCount_; ++k) {
            const int32_t t = cur.mbType[k];
            if (!bPicture || (t & kMbForward)) {
                lo = std::min({lo, int(cur.vectorX[k]), int(cur.vectorY[k])});
                hi = std::max({hi, int(cur.vectorX[k]), int(cur.vectorY[k])});
            }
            if (bPicture && (t & kMbBackward)) {
                bLo = std::min({bLo, int(bwdVectors_.vectorX[k]), int(bwdVectors_.vectorY[k])});
                bHi = std::max({bHi, int(bwdVectors_.vectorX[k]), int(bwdVectors_.vectorY[k])});
            }
        }
        fCode_ = MotionFCode(lo, hi);
        bCode_ = MotionFCode(bLo, bHi);
        // The picture's quantiser, now that the search has measured how hard
        // it is to predict.
        const double cost = double(motionCost_[0] + motionCost_[1]);
        if (bPicture) {
            rate_.PlanBPicture(cost);
            quantiser_ = rate_.BQuantiser();
        } else {
            rate_.PlanPicture(cost);
            quantiser_ = rate_.Quantiser();
        }
    }
    writer_.AlignToByte();
    const size_t headerByte = writer_.BytePosition();
    const uint64_t bitsBefore = writer_.BitCount();
    if (intra) {
        std::fill(cur.mbType, cur.mbType + mbCount_, int32_t(kMbIntra));
        std::fill(cur.vectorX, cur.vectorX + mbCount_, 0);
        std::fill(cur.vectorY, cur.vectorY + mbCount_, 0);
    }
    // Coding marks the macroblocks it skipped or gave a pattern; a picture
    // coded again starts from the search's decisions.
    decidedTypes_.assign(cur.mbType, cur.mbType + mbCount_);
    for (int attempt = 0;; ++attempt) {
        ChooseCodingTools();
        WritePictureHeaders(display);
        CodeSlices();
        uint64_t bits = writer_.BitCount() - bitsBefore;
        for (const RowWriter& row : rowWriters_) bits += row.w.BitCount();
        // A picture the decoder's buffer could not hold is coded again,
        // coarser (rare: the rate control foresaw it smaller).
        const int coarser = rate_.QuantiserToFit(intra, double(bits), quantiser_);
        if (attempt < kRecodeAttempts && coarser > quantiser_) {
            quantiser_ = coarser;
            writer_.RewindTo(headerByte);
            std::copy(decidedTypes_.begin(), decidedTypes_.end(), cur.mbType);
            continue;
        }
        break;
    }
    for (const RowWriter& row : rowWriters_) writer_.AppendBytes(row.w.Data(), row.w.BitCount() / 8);

    const double bits = double(writer_.BitCount() - bitsBefore);
    if (bPicture) {
        rate_.UpdateBPicture(bits, quantiser_);
    } else {
        rate_.UpdateQuantiser(intra, bits, quantiser_);
        // The picture just coded becomes the last reference.
        CFrame* oldest = past_;
        past_ = future_;
        future_ = work_;
        work_ = oldest;
    }
    ReportProgress(p + 1);
    if (progress_ && progress_->IsCancelled()) cancelled_ = true;
    return !cancelled_;
}

bool CEncoder::CodeWaiting(int display) {
    if (pending_.empty()) return !cancelled_;
    const int count = int(pending_.size());
    const int last = display + count - 1;  // the reference's place
    bool ok = EncodePicture(*pending_.back(), 2, last, count, 0);
    // The B pictures between the reference before (at display - 1) and it.
    for (int j = 0; ok && j + 1 < count; ++j)
        ok = EncodePicture(*pending_[size_t(j)], 3, display + j, j + 1, count - 1 - j);
    for (auto& p : pending_) spare_.push_back(std::move(p));
    pending_.clear();
    return ok;
}

void CEncoder::CodeGroup() {
    codedInGroup_ = 0;
    gopComplete_ = false;
    // The group's first picture: fetched ahead by the group before, or now.
    if (held_) {
        pending_.push_back(std::move(held_));
    } else if (!TakePicture()) {
        streamFinished_ = true;
        return;
    }
    std::unique_ptr<Pending> first = std::move(pending_.front());
    pending_.clear();
    const bool ok = EncodePicture(*first, 1, 0, 0, 0);
    spare_.push_back(std::move(first));
    if (!ok) return;
    int display = 1;  // the place of the first picture waiting in pending_
    for (;;) {
        if (display + int(pending_.size()) >= gopLength_) {
            // The group is full; it ends on a reference picture.
            if (CodeWaiting(display)) gopComplete_ = true;
            return;
        }
        if (!TakePicture()) {
            // The source ended (or the pictures to code): the waiting
            // pictures end the stream.
            CodeWaiting(display);
            streamFinished_ = true;
            return;
        }
        if (pending_.back()->cut) {
            // A new scene: it starts the next group.
            held_ = std::move(pending_.back());
            pending_.pop_back();
            ++scenesCut_;
            if (CodeWaiting(display)) gopComplete_ = true;
            return;
        }
        if (int(pending_.size()) > bFrames_) {
            const int count = int(pending_.size());
            if (!CodeWaiting(display)) return;
            display += count;
        }
    }
}

int CEncoder::ProgressTotal() const {
    if (progressTotal_ > 0) return progressTotal_;
    return totalFrames_ == kDefaultTotalFrames ? 0 : totalFrames_;
}

void CEncoder::ReportProgress(int pictures) {
    if (!progress_) return;
    char detail[64];
    const int seconds = int(pictures / frameRate_);
    std::snprintf(detail, sizeof detail, "%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    progress_->Update(pictures, ProgressTotal(), detail);
}

void CEncoder::UpdateTimeStamps() {
    if (streamFinished_ && readPos_ == dataEnd_) {
        nextDts_ = nextPts_ = kEndOfStream;
        endReported_ = true;
        return;
    }
    // The next picture to begin at or after the read position (in coded
    // order): decoded at its coded place, shown at its display place, one
    // period later (a B picture is shown as it is decoded: it follows the
    // reference after it). Past the group's end, the next group's I picture.
    int k = 0;
    for (int j = 0; j < codedInGroup_; ++j)
        if (pictureStart_[size_t(j)] != kNoPicture && pictureStart_[size_t(j)] <= readPos_) ++k;
    const int shown = k < codedInGroup_ ? pictureDisplay_[size_t(k)] : k;
    nextDts_ = uint32_t(double(gopFirstFrame_ + k) / frameRate_ * 90000.0);
    nextPts_ = uint32_t(double(gopFirstFrame_ + shown + 1) / frameRate_ * 90000.0);
}

uint32_t CEncoder::LastPts() const {
    // Picture p (from 0) is shown at p + 1 periods, one after it is decoded.
    const int pictures = frameCounter_ - firstFrameOffset_;
    return pictures > 0 ? uint32_t(double(pictures) / frameRate_ * 90000.0) : kEndOfStream;
}

int CEncoder::Read(uint8_t* dest, int size) {
    if (!initialised_ || size <= 0) return 0;
    if (readPos_ == dataEnd_) {
        if (streamFinished_) {
            nextDts_ = nextPts_ = kEndOfStream;
            endReported_ = true;
            return 0;
        }
        writer_.Reset();
        readPos_ = dataEnd_ = 0;
        pictureStart_.fill(kNoPicture);
        if (frameCounter_ < totalFrames_ && !streamFinished_) CodeGroup();
        // Whether this group is the last: the next picture is fetched now and
        // held for the next group, so that the stream can end with this one.
        if (gopComplete_ && !streamFinished_ && !cancelled_ && !held_) {
            if (TakePicture()) {
                held_ = std::move(pending_.back());
                pending_.pop_back();
            } else {
                streamFinished_ = true;
            }
        }
        if (!gopComplete_ || cancelled_) {
            // Source exhausted, picture count reached or cancelled: the
            // partial group is handed out, then the stream ends.
            streamFinished_ = true;
            gopComplete_ = true;
        }
        // The last group ends the sequence, so that a decoder shows its last
        // picture rather than waiting for more.
        if (streamFinished_ && writer_.BitCount() > 0) writer_.StartCode(0x1B7);
        dataEnd_ = writer_.Flush();
        if (readPos_ == dataEnd_) {
            nextDts_ = nextPts_ = kEndOfStream;
            endReported_ = true;
            return 0;
        }
    }
    const int avail = int(std::min<size_t>(dataEnd_ - readPos_, size_t(INT32_MAX)));
    int n = CodedCopyLength(avail, size);
    // A read too small to leave 16 bytes still makes progress rather than
    // returning 0, which would read as the end of the stream.
    if (n == 0) n = std::min(avail, size);
    std::memcpy(dest, writer_.Data() + readPos_, size_t(n));
    readPos_ += size_t(n);
    UpdateTimeStamps();
    return n;
}

}  // namespace lumivale
