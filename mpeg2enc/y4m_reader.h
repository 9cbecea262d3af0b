#pragma once
// Reads YUV4MPEG2 files with 4:2:0 pictures (the common raw input of video
// encoders) and fits each picture to the encoder's output size.

#include <cstdint>
#include <cstdio>
#include <string>

#include "mpeg2enc/picture_source.h"
#include "picture/pixel_convert.h"

namespace lumivale {

class CY4mReader : public CPictureSource {
public:
    CY4mReader() = default;
    ~CY4mReader() override;
    CY4mReader(const CY4mReader&) = delete;
    CY4mReader& operator=(const CY4mReader&) = delete;

    enum class OpenResult { kOk, kUnreadable, kNotY4m420 };
    // Opens the file ("-" reads standard input) and reads its header.
    OpenResult Open(const std::string& path);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frame rate from the header (0/0 when absent).
    int RateNum() const { return rateNum_; }
    int RateDen() const { return rateDen_; }
    // Pictures in the file, from its size; -1 when not known (a pipe).
    int64_t PictureCount() const { return pictureCount_; }
    int64_t PicturesRead() const { return picturesRead_; }
    // True when reading stopped at a damaged or cut picture, not at the end.
    bool Truncated() const { return truncated_; }

    // Any build size: every picture is fitted to the encoder's.
    int Prepare(const CDVDParams& /*params*/) override { return 1; }
    // The count from the file size is only an estimate (frame headers may
    // carry parameters), so the pictures are coded until the file ends; the
    // header's scan is not read.
    PictureDescription Describe(double /*pictureRate*/) override { return PictureDescription{}; }
    // The file is read on the encoder's thread: nothing to start or stop.
    int Run(const EncoderAssist& /*encoder*/) override { return 1; }
    void Stop() override {}
    uint32_t TimeOffset() const override { return 0; }
    // Reads the next picture and fits it into `picture`; 0 at the end.
    int NextPicture(CYUV420Image& picture) override;

private:
    bool ReadLine(std::string& line);

    FILE* file_ = nullptr;
    bool ownsFile_ = false;
    int width_ = 0, height_ = 0;
    int rateNum_ = 0, rateDen_ = 0;
    int64_t pictureCount_ = -1;
    int64_t picturesRead_ = 0;
    bool truncated_ = false;
    CYUV420Image frame_;
    CPictureFitter fitter_;
};

}  // namespace lumivale
