#pragma once
// Demuxing and decoding one media file (or one of our own byte streams)
// with FFmpeg, handing out pictures in one of the forms the media source
// accepts and sound as PCM at the source rate or as AC-3 bytes unchanged.
// Callers never see FFmpeg's headers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumivale {

class CAsyncStream;

// The picture forms the media source accepts, numbered as its format index.
enum PictureForm : int {
    kFormYV12 = 0,   // planar Y, Cr, Cb
    kFormRGB32 = 1,  // B, G, R, A bytes per pixel, rows top-down
    kFormYUY2 = 3,   // packed Y0 Cb Y1 Cr
    kFormUYVY = 4,   // packed Cb Y0 Cr Y1
    kFormI420 = 5,   // planar Y, Cb, Cr
};

// Bytes of one picture of that form and size.
int PictureFormBytes(PictureForm form, int width, int height);

struct DecodedStreamInfo {
    bool hasVideo = false;
    bool hasAudio = false;
    // Video: coded size, the accepted form nearest to the decoder's own, the
    // average frame rate (0.0 unknown) and the field order the stream
    // declares (0 progressive or unknown, 1 top field first, 2 bottom first).
    int width = 0;
    int height = 0;
    PictureForm form = kFormI420;
    double frameRate = 0.0;
    int fieldOrder = 0;
    // Audio as delivered: AC-3 bytes (rate and channels of the source), or
    // interleaved PCM of `bits` (8 unsigned, 16 signed) in 1 or 2 channels at
    // the source rate (more channels are mixed down to two).
    bool audioAc3 = false;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int sourceChannels = 0;
    // Why decoded sound could not be converted for the DVD (a rate the
    // resampler cannot take, channels it cannot mix down); empty when it can.
    std::string audioProblem;
    // 100 ns units; -1 when unknown: the file's and its sound stream's own.
    int64_t duration = -1;
    int64_t audioDuration = -1;
    std::string container;
    std::string videoCodec;
    std::string audioCodec;
    // The sound stream's `language` tag as the file has it ("ger", "eng");
    // empty when it has none.
    std::string audioLanguage;
};

enum DecodedKind : int {
    kDecodedError = -1,
    kDecodedEnd = 0,
    kDecodedVideo = 1,
    kDecodedAudio = 2,
    // Nothing can be delivered until the caller takes a held-back stream.
    kDecodedWait = 3,
};

// One decoded picture or block of sound. `data` stays valid until the next
// call of Next. Times are 100 ns units from the start of the file.
struct DecodedItem {
    int kind = kDecodedEnd;
    const uint8_t* data = nullptr;
    int bytes = 0;
    int64_t start = 0;
    int64_t duration = 0;  // 0 when the stream does not say
};

class CFfmpegDecoder {
public:
    CFfmpegDecoder();
    ~CFfmpegDecoder();
    CFfmpegDecoder(const CFfmpegDecoder&) = delete;
    CFfmpegDecoder& operator=(const CFfmpegDecoder&) = delete;

    // Opens a file and its best video and audio streams. Non-zero on success;
    // on failure `error` receives FFmpeg's reason. The open reads a bounded
    // amount of the file, however large it is. A pipe is read as a stream (a
    // capture device's stand-in); callers opening users' files check first.
    int Open(const std::string& path, std::string* error = nullptr);
    // Opens an MPEG program stream served by `stream` (which must outlive
    // this decoder).
    int OpenStream(CAsyncStream* stream, std::string* error = nullptr);
    // Opens a capture device through libavdevice: `format` names the input
    // ("iec61883", "v4l2", "alsa"), `url` the device, `options` its
    // settings as name/value pairs.
    int OpenDevice(const std::string& format, const std::string& url,
                   const std::vector<std::pair<std::string, std::string>>& options, std::string* error = nullptr);
    void Close();

    const DecodedStreamInfo& Info() const;
    // Streams not wanted are skipped without decoding.
    void EnableStreams(bool video, bool audio);
    // AC-3 sound is passed through as bytes (the default) or decoded to PCM.
    void SetPassAc3(bool pass);
    // How an interlaced picture's two fields are scaled.
    enum class FieldScaling {
        kWhole,     // as one picture
        kApart,     // each alone into its own rows, so that they stay fields
        kTopField,  // the top field alone to the whole output: a progressive
                    // picture, for outputs of one field's height
    };
    // The form and size pictures are delivered in. A different size is
    // reached with libswscale's area filter when shrinking (bicubic when
    // enlarging). Default: Info().form at the coded size. Scaling by fields
    // wants heights that are multiples of 4.
    void SetVideoOutput(PictureForm form, int width, int height, FieldScaling fields = FieldScaling::kWhole);
    // Our own scaler for 8-bit 4:2:0 pictures of limited range, asked first
    // when the output is I420 at another size: given the decoded Y, Cb and
    // Cr planes, their strides and the coded size, it fills `out` (the
    // output picture's bytes) and returns true, or returns false and
    // libswscale scales as above. Called on the thread that calls Next.
    using PlanarScaler = std::function<bool(const uint8_t* const planes[3], const int strides[3], int width,
                                            int height, uint8_t* out)>;
    void SetPlanarScaler(PlanarScaler scaler);
    // Where the next picture's bytes go (at most `capacity` of them) instead
    // of the decoder's own buffer; nullptr goes back to that buffer. The
    // caller keeps the place valid until the picture is delivered or the
    // place changes.
    void SetPictureDestination(uint8_t* destination, int capacity);
    // Positions the streams at `start` (100 ns from the start of the file):
    // what lies before it is not delivered, and nothing after `stop` is when
    // stop > start. Non-zero on success.
    int Seek(int64_t start, int64_t stop = -1);
    // Decodes until one picture or block of sound is ready. Damaged data is
    // skipped; the end of the file (or of the range) gives kDecodedEnd.
    // A stream not allowed now (its consumer is full) is held back: its
    // packets are kept, undecoded, while the other stream goes on; when
    // nothing else can be done, kDecodedWait. A picture's bytes stay valid
    // until the next picture is delivered (sound does not disturb them).
    int Next(DecodedItem& item, bool allowVideo = true, bool allowAudio = true);
    // True once a stream (or one not wanted or not present) has delivered
    // everything.
    bool VideoFinished() const;
    bool AudioFinished() const;

    // A text listing of the container and its streams for the diagnostic
    // folder.
    std::string StreamListing() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The length in seconds of a file's first audio stream; 0 when it has none
// or cannot be read.
double ProbeAudioStreamLength(const std::string& path);

}  // namespace lumivale
