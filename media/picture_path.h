#pragma once
// The pictures of a decoded media source from the decoder to the reader: how
// they travel through the queue (form, size, the fitted band), the shrinking
// on the decoding thread, the still picture, and on the build thread the
// fitting to the target size and the conversion to the target rate.
//
// The decoding thread writes each picture into its place in the queue (or
// holds it until there is room); the build thread reads it there through
// Read. Configure and PrepareStill run while no decoding thread does.

#include <cstdint>

#include "core/sample_buffer.h"
#include "media/frame_rate_converter.h"
#include "media/source_facts.h"
#include "picture/area_shrinker.h"
#include "picture/yuv_image.h"
#include "platform/ffmpeg_decoder.h"

namespace lumivale {

class CPicturePath {
public:
    // Output pictures up to this height are of one field's height.
    static constexpr int kOneFieldRows = 288;

    CPicturePath() = default;
    CPicturePath(const CPicturePath&) = delete;
    CPicturePath& operator=(const CPicturePath&) = delete;

    // Output picture size and rate; kept over Reset.
    void SetTarget(int width, int height, double frameRate);
    int TargetWidth() const { return target_.width; }
    int TargetHeight() const { return target_.height; }
    double TargetRate() const { return target_.rate; }

    // The queue's default room: enough pictures for the decoder to run ahead
    // through the encoder's slower stretches (an intra picture, a group's
    // sound) instead of stopping, and for the encoder to go on through the
    // decoder's (an H.264 frame thread's burst, a key frame).
    static constexpr int kQueueBytes = 8 * 1024 * 1024;
    // Pictures the queue holds; 0 (the default) takes as many as kQueueBytes
    // hold. Kept over Reset; read by Configure.
    void SetQueuePictures(int pictures) { queuePictures_ = pictures > 0 ? pictures : 0; }

    // Forgets the pictures of the file before (a new Open).
    void Reset() { state_ = State{}; }
    // See CMediaDecoder::OneField.
    bool OneField(const SourceFacts& facts) const;
    // Chooses the queue's form and size for the source and sets the decoder's
    // picture output and scaler to match. False when out of memory.
    bool Configure(CFfmpegDecoder& decoder, const SourceFacts& facts);
    // Decodes the picture of a still source and keeps it at the target size.
    bool PrepareStill(CFfmpegDecoder& decoder, const SourceFacts& facts);
    // True when the still picture is ready at the current target size.
    bool StillReady() const;
    // Starts the reader's side of a new run: the rate conversion from
    // `sourceRate` and the count of pictures delivered.
    void Restart(double sourceRate);

    CSampleBuffer& Queue() { return queue_; }
    const CSampleBuffer& Queue() const { return queue_; }
    // The form and size the decoder delivers pictures in, and their bytes.
    // A picture that is not already 4:2:0 at the target size (or its band)
    // is converted and fitted on the decoding thread, so that the queue then
    // holds 4:2:0 pictures at the target size.
    PictureForm QueueForm() const { return state_.layout.form; }
    int QueueWidth() const { return state_.layout.width; }
    int QueueHeight() const { return state_.layout.height; }
    int FrameBytes() const { return state_.layout.frameBytes; }

    // Decoding thread. A run starts with no picture held and no picture
    // before its first one.
    void BeginRun() { state_.sending = Sending{}; }
    // The place of the next picture in the queue when it has room now.
    uint8_t* WriteSpace() { return queue_.WriteSpace(RecordBytes()); }
    // Where the decoder writes the picture in the place WriteSpace gave
    // (nullptr for none, and for pictures fitted on the way in, which the
    // decoder leaves in its own buffer).
    uint8_t* PicturePlace(uint8_t* space) const {
        return space && !state_.layout.fitted ? space + kHeaderBytes : nullptr;
    }
    // A picture holds the queue's picture size.
    bool Fits(const DecodedItem& item) const { return item.bytes == state_.layout.frameBytes; }
    // No picture has been queued in this run yet.
    bool BeforeFirst() const { return state_.sending.previousStart == kNoPreviousStart; }
    // Queues a decoded picture at `space`, or holds it when there is none.
    void Put(uint8_t* space, const DecodedItem& item);
    bool HasHeld() const { return state_.sending.held; }
    // Queues the held picture at `space`.
    void PutHeld(uint8_t* space);

    // Build thread: the next picture (see CMediaDecoder::ReadPicture). A
    // source without pictures gives black ones, a still source its picture
    // faded in and out; `duration` (100 ns, -1 for unknown) is the range's.
    int Read(CYUV420Image& picture, bool video, bool still, int64_t duration);

private:
    // Each picture in the queue follows a header of this size (a FrameHeader
    // and zeros).
    static constexpr int kHeaderBytes = 16;
    struct FrameHeader {
        int64_t start;
        int64_t duration;
    };
    struct Target {
        int width = 720;
        int height = 480;
        double rate = SourceFacts::kNtscRate;
    };
    // How pictures travel through the queue, and whether they were already
    // reduced to the fitted band (placed, not fitted, on output).
    struct Layout {
        PictureForm form = kFormI420;
        int width = 0;
        int height = 0;
        bool isBand = false;
        int bandTop = 0;
        int frameBytes = 0;
        int sourceWidth = 0;
        int sourceHeight = 0;
        double sourceRate = SourceFacts::kNtscRate;
        bool shrinkFields = false;
        bool oneField = false;  // only the top field is taken
        // Converted and fitted to the target size on the decoding thread,
        // queued as 4:2:0 of queuedBytes.
        bool fitted = false;
        int queuedBytes = 0;
    };
    // Reader side, started again by each run.
    struct Delivery {
        CFrameRateConverter rate;
        int64_t outputFrames = 0;
        bool haveCurrent = false;
        bool ended = false;
    };
    // Decoding thread side, started again by each run of the thread.
    struct Sending {
        bool held = false;
        FrameHeader header{};
        const uint8_t* picture = nullptr;
        int64_t previousStart = kNoPreviousStart;
    };
    struct State {
        Layout layout;
        Delivery delivery;
        Sending sending;
        bool currentHandedOver = false;  // current_ is the caller's old buffer
        bool stillReady = false;
    };

    int RecordBytes() const;
    void Commit(uint8_t* space, const FrameHeader& header, const uint8_t* picture);
    bool ShrinkPicture(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* out);
    bool ConvertQueued(const uint8_t* data);
    // A picture as the decoder delivers it, converted and fitted into dst at
    // the target size (a planar one read in place, the others through
    // sourcePicture_; on one thread at a time).
    bool FitDecoded(const uint8_t* data, CYUV420Image& dst);
    int ReadStill(CYUV420Image& picture, int64_t limit);

    CSampleBuffer queue_;
    Target target_;
    int queuePictures_ = 0;
    State state_;
    CAreaShrinker lumaShrinker_;  // decoding thread: 4:2:0 pictures to the band
    CAreaShrinker chromaShrinker_;
    CYUV420Image sourcePicture_;  // a packed or RGB picture converted at its own size, to fit
    CYUV420Image current_;        // the last picture at the target size
    CYUV420Image stillPicture_;
};

}  // namespace lumivale
