#pragma once
// The MPEG-2 video encoder (I, P and B pictures, closed GOPs, Main Profile at
// Main Level). A pull encoder: its owner asks Read for coded bytes; whenever
// the buffer is drained, Read codes one whole group of pictures from the
// picture source, then hands the bytes out with the time stamps of the
// picture at the read position.
//
// A group is I B B P B B P ... in display order, up to two B pictures (the
// setting) between reference pictures, and always ends on a reference
// picture: it is closed and starts with its I picture in coded order too
// (I P B B P B B ...), as a DVD's VOBU must. A scene cut ends the group
// before it, and the cut starts the next one with its I picture.
//
// CEncodedVideo owns one and serves the multiplexer with it:
//   Open(params)      -> encoder.InitFromParams(params)
//   Start()           -> encoder.SetPictureSource(&pictures);
//                        encoder.SetTotalFrames(n); encoder.Start()
//   ReadCoded(d, n)   -> encoder.Read(d, n)
//   NextPts/NextDts   -> encoder.NextPts()/NextDts() (+ the source's offset)
//   IsGroupDrained()  -> encoder.IsGroupDrained()

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/progress.h"
#include "mpeg2enc/bit_writer.h"
#include "mpeg2enc/motion_search.h"
#include "mpeg2enc/picture_source.h"
#include "mpeg2enc/primitives.h"
#include "mpeg2enc/quant_tables.h"
#include "mpeg2enc/rate_controller.h"
#include "mpeg2enc/scene_cut.h"
#include "mpeg2enc/frame.h"
#include "picture/yuv_image.h"

namespace lumivale {

class CDVDParams;

class CEncoder {
public:
    static constexpr int kDefaultTotalFrames = 10800000;
    static constexpr size_t kGopBufferBytes = 4096000;

    CEncoder();
    virtual ~CEncoder();
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;

    // Configuration from the build record (groups of at most 15 pictures for
    // PAL, 18 for NTSC, the record's B pictures, top_field_first 1).
    // Non-zero on success; 0 for a picture size that is not a positive
    // multiple of 16 or when memory runs out.
    int InitFromParams(const CDVDParams& params);
    // Configuration from section "QXMPG" of a settings file (top_field_first
    // 0); invalid values fall back to the defaults. Non-zero on success.
    int InitFromSettings(const std::string& file);

    // Owner's settings, before Start.
    void SetPictureSource(CPictureSource* source) { source_ = source; }
    void SetTotalFrames(int frames) { totalFrames_ = frames > 0 ? frames : 0; }
    // Pictures per group, 1..255 (other values keep the current length).
    void SetGopLength(int n) { if (n >= 1 && n <= 255) gopLength_ = n; }
    // B pictures between reference pictures, 0..2 (other values keep the
    // current count); 0 codes I and P pictures only.
    void SetBFrames(int n) { if (n >= 0 && n <= kMaxBFrames) bFrames_ = n; }
    // Whether scene cuts start a group of their own (on by default).
    void SetSceneCuts(bool on) { sceneCuts_ = on; }
    void SetFlip(int flip) { flip_ = flip != 0; }
    void SetAspectRatio(int code) { if (code >= 1 && code <= 3) aspect_ = code; }
    void SetInterlace(int interlaced, int topFieldFirst);
    void SetProgress(CProgress* progress) { progress_ = progress; }
    // The picture count progress is shown against when it differs from the
    // total frames (e.g. an estimate that must not cut the stream short).
    void SetProgressTotal(int pictures) { progressTotal_ = pictures > 0 ? pictures : 0; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    // 1 or 2 worker threads for coding slices; the stream is identical.
    void SetThreads(int threads) { threads_ = threads >= 2 ? 2 : 1; }
    // Lets a thread of the caller's with time to spare (a slide show's
    // composer waiting for room) code slices beside the encoder's threads:
    // Assist takes slices of the picture being coded until none is left and
    // returns at once when none is open. `signal` is called on the encoder's
    // thread whenever a picture's slices open. The stream is identical.
    void SetAssistSignal(std::function<void()> signal) { assistSignal_ = std::move(signal); }
    void Assist();
    // Integer-pel search only (the stream then has even vectors).
    void SetHalfPel(bool on) { halfPel_ = on; }
    // Kernels other than the process-wide table (tests compare them).
    void SetPrimitives(const EncoderPrimitives& prim) { prim_ = prim; }

    // Clears the counters and the buffer and announces the work on the
    // progress sink. Non-zero on success (0 when not initialised).
    int Start();
    // Copies up to `size` coded bytes (16 fewer when the group's bytes would
    // end within 16 bytes of `size`), coding the next group first when the
    // buffer is drained. 0 at the end of the stream.
    int Read(uint8_t* dest, int size);
    uint32_t NextDts() const { return nextDts_; }
    uint32_t NextPts() const { return nextPts_; }
    // The time stamp of the last picture coded (kEndOfStream before the first).
    uint32_t LastPts() const;
    // True when every coded byte so far has been handed out.
    bool IsGroupDrained() const { return readPos_ == dataEnd_; }

    int OutputWidth() const { return width_; }
    int OutputHeight() const { return height_; }
    int AspectRatio() const { return aspect_; }
    int FrameRateCode() const { return frameRateCode_; }
    double FrameRate() const { return frameRate_; }
    int GopLength() const { return gopLength_; }
    int BFrames() const { return bFrames_; }
    // Groups started early at a scene cut so far.
    int ScenesCut() const { return scenesCut_; }
    double TargetBitRate() const { return targetBitRate_; }
    int TopFieldFirst() const { return topFieldFirst_; }
    int VideoFormat() const { return videoFormat_; }
    const Matrix& IntraMatrix() const { return intraMatrix_; }
    const Matrix& NonIntraMatrix() const { return nonIntraMatrix_; }
    const std::string& OutputVideoFileName() const { return outputFileName_; }
    int MaxMpegFileSize() const { return maxFileSize_; }
    int FramesCoded() const { return frameCounter_; }
    bool WasCancelled() const { return cancelled_; }
    const CRateController& RateController() const { return rate_; }
    // The reconstruction of the last coded reference picture (what a
    // decoder shows for it, up to IDCT rounding). B pictures are not
    // reconstructed: nothing predicts from them.
    const CYUV420Image& LastReconstruction() const { return future_->image; }
    // Bytes the group buffer holds now (it grows past 4 096 000 when a group
    // needs more; coded bytes are never overwritten).
    size_t GopBufferCapacity() const { return writer_.Capacity(); }

    // The time_code field of the GOP header for picture p (25 bits).
    static uint32_t TimeCode(int picture, double frameRate);
    static constexpr int kMaxBFrames = 2;

private:
    // A source picture fetched and not yet coded, with the vectors its
    // source found for it and whether it starts a new scene.
    struct Pending {
        CFrame frame;
        bool hinted = false;
        bool cut = false;
    };
    int Configure(int width, int height, int aspect, int videoFormat, int frameRateCode, double bitRate,
                  const Matrix& intra, bool loadIntra, const Matrix& nonIntra, bool loadNonIntra, int gop,
                  int topFieldFirst);
    bool FetchFrame(Pending& into);
    // Fetches the next source picture onto the end of pending_; false at
    // the end of the source or of the pictures to code.
    bool TakePicture();
    // Codes one group into the buffer.
    void CodeGroup();
    // Codes the pictures waiting in pending_: the last as a P picture, the
    // others as B pictures between the last reference and it. `display` is
    // the first one's place in the group. False when cancelled.
    bool CodeWaiting(int display);
    // Codes one picture of `type` (1 I, 2 P, 3 B) at place `display` of the
    // group; `forward` and `backward` are its distances (in pictures) to the
    // references it predicts from. False when cancelled.
    bool EncodePicture(Pending& picture, int type, int display, int forward, int backward);
    // The B picture's search seeds and hints for its distances.
    void PrepareBSearch(const Pending& picture, int forward, int backward);
    void WriteSequenceHeaders();
    void WriteGopHeader(int picture);
    void WritePictureHeaders(int temporalReference);
    // The picture's scan, intra VLC table and DC precision, for its
    // quantiser and structure.
    void ChooseCodingTools();
    // How hard the input picture is to code intra (the sum of its
    // macroblocks' deviations), for the rate control's foresight of its size.
    double IntraComplexity() const;
    static constexpr int kTableB15Below = 14;
    static constexpr int kNineBitDcBelow = 6;
    // Codes slices until none is left: thread 1 takes them from the bottom
    // up, every other thread from the top down, so that each thread codes
    // the rows whose motion it searched (and whose reconstruction it wrote
    // last picture) while it can: rows passed between cores cost more to
    // code than the imbalance of a fixed split.
    void CodeRows(int threadIndex);
    // The next slice to code from the top or from the bottom; -1 when none
    // is left.
    int TakeRow(bool fromBottom);
    // Codes every slice of the picture into the row writers (on the
    // encoder's threads and any assisting one).
    void CodeSlices();
    // Times a picture may be coded again, coarser, to fit the decoder's buffer.
    static constexpr int kRecodeAttempts = 2;
    void EstimateMotion(int half);
    // Runs job(0) here and job(1) on the helper thread (when two threads are
    // set), returning when both are done.
    void RunOnThreads(void (CEncoder::*job)(int));
    void CodeRow(int row, CBitWriter& w);
    // Asks the cache for the input and the luma prediction of the macroblock
    // coded next: half of the input was written on the other core.
    void PrefetchMacroblock(int n, int mbx, int mby) const;
    void CodeMacroblock(int n, int mbx, int mby, CBitWriter& w, struct SliceState& s);
    void UpdateTimeStamps();
    void ReportProgress(int picture);
    int ProgressTotal() const;

    // Configuration.
    int width_ = 0, height_ = 0, mbWidth_ = 0, mbHeight_ = 0, mbCount_ = 0;
    int aspect_ = 2, frameRateCode_ = 4, videoFormat_ = 2;
    double frameRate_ = 30000.0 / 1001.0;
    double targetBitRate_ = 0.0;
    int gopLength_ = 15;
    int topFieldFirst_ = 1, progressiveFrame_ = 1;
    Matrix intraMatrix_{}, nonIntraMatrix_{};
    bool loadIntra_ = false, loadNonIntra_ = false;
    std::string outputFileName_ = "./qxmpg.m2v";
    int maxFileSize_ = 1024000000;
    std::string caption_;
    bool initialised_ = false;

    // Per-picture coding state.
    int pictureType_ = 1;
    int quantiser_ = 5;
    int fCode_ = 5;  // forward f_code of the current picture (1..5)
    int bCode_ = 5;  // backward f_code of the current B picture (1..5)
    bool motionGiven_ = false;  // fwdHints_ (and bwdHints_) hold the source's vectors for it
    bool intraVlc_ = true;
    bool alternateScan_ = true;
    bool dcNineBits_ = true;
    uint64_t motionCost_[2] = {};  // the search's cost of each half of the rows
    std::vector<int32_t> decidedTypes_;  // the picture's macroblock types before coding

    EncoderPrimitives prim_;
    bool halfPel_ = true;
    int threads_ = 1;
    CQuantTables quant_;
    CRateController rate_;
    int bFrames_ = 2;
    bool sceneCuts_ = true;
    int scenesCut_ = 0;
    // The reference pictures: the one before the last (past_), the last
    // (future_), and the one being coded (work_); a B picture is coded
    // into bFrame_ (its forward vectors and types) and bwdVectors_.
    CFrame frames_[3];
    CFrame* past_ = &frames_[0];
    CFrame* future_ = &frames_[1];
    CFrame* work_ = &frames_[2];
    CFrame bFrame_, bwdVectors_;
    // Search seeds of a B picture, and the source's vectors scaled to the
    // distances searched.
    CFrame fwdSeed_, bwdSeed_, fwdHints_, bwdHints_;
    const CFrame* in_ = nullptr;  // the input picture being coded
    CFrame* cur_ = &frames_[2];   // the picture being coded
    CFrame* ref_ = &frames_[1];   // its forward reference
    // One writer per slice, each on its own cache lines: rows coded on two
    // threads must not share the lines their accumulators live in.
    struct alignas(64) RowWriter {
        CBitWriter w{65536};
    };
    std::vector<RowWriter> rowWriters_;
    // Slices not yet taken: [low 16 bits, high 16 bits).
    std::atomic<uint32_t> openRows_{0};
    // Slices open to Assist, and how many assisting threads are inside it.
    std::atomic<bool> rowsOpen_{false};
    std::atomic<int> assistBusy_{0};
    std::function<void()> assistSignal_;
    // The second coding thread, started on first use and kept for the
    // stream: a thread per picture cost more than the work it took over.
    struct Helper;
    std::unique_ptr<Helper> helper_;

    // Group buffer and hand-over.
    CBitWriter writer_;
    size_t readPos_ = 0, dataEnd_ = 0;
    static constexpr size_t kNoPicture = SIZE_MAX;
    std::array<size_t, 256> pictureStart_{};     // by coded place in the group
    std::array<int, 256> pictureDisplay_{};      // display place of each coded place
    int codedInGroup_ = 0;
    int gopFirstFrame_ = 0;
    bool gopComplete_ = false, streamFinished_ = false, endReported_ = false;
    // Pictures fetched and waiting (display order), the next group's first
    // picture (fetched ahead), and spare ones to fetch into.
    std::vector<std::unique_ptr<Pending>> pending_, spare_;
    std::unique_ptr<Pending> held_;
    int fetched_ = 0;
    CSceneCut sceneCut_;
    uint32_t nextDts_ = 0, nextPts_ = 0;

    // Source.
    CPictureSource* source_ = nullptr;
    int totalFrames_ = kDefaultTotalFrames;
    int frameCounter_ = 0;
    int firstFrameOffset_ = 0;
    bool flip_ = false;
    CProgress* progress_ = nullptr;
    int progressTotal_ = 0;
    bool cancelled_ = false;
};

}  // namespace lumivale
