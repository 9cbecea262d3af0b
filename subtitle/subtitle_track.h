#pragma once
// The subtitle track a title carries: a text file (".srt" and anything that
// is not ".sub") rendered cue by cue, or a VobSub pair (".sub" + ".idx")
// whose units pass through unchanged.

#include <memory>
#include <string>

#include "core/sub_title.h"
#include "subtitle/sub_files.h"

namespace lumivale {

class CTextRenderer;

class CSubTitleTrack : public CSubTitle {
public:
    enum Kind { kNone = 0, kText = 1, kBitmap = 2 };

    CSubTitleTrack();
    ~CSubTitleTrack() override;

    int Open(const std::string& path, int ntsc, uint32_t offset) override;
    int GetNextUnit(uint8_t* out, int maxBytes) override;
    uint32_t NextUnitTime() override { return nextStart_ + offset_; }
    uint32_t NextCueTime() override { return nextStart_ + offset_; }
    int GetPalette(uint32_t* entries16) override;

    Kind GetKind() const { return kind_; }
    // Why the last Open refused its file (kNone after success), and the file.
    enum class EProblem { kNone, kUnreadable, kNoFont };
    EProblem Problem() const { return problem_; }
    const std::string& ProblemFile() const { return problemFile_; }
    const CSubText& Text() const { return text_; }
    const CSubSUB& Bitmap() const { return bitmap_; }

private:
    void UpdateNextStart();

    Kind kind_ = kNone;
    int ntsc_ = 0;
    uint32_t offset_ = 0;
    uint32_t nextStart_ = kEndOfStream;
    CSubText text_;
    CSubSUB bitmap_;
    std::unique_ptr<CTextRenderer> font_;
    EProblem problem_ = EProblem::kNone;
    std::string problemFile_;
};

// True when path names a VobSub ".sub" file (by its extension, any case).
bool IsBitmapSubtitlePath(const std::string& path);

// The subtitle file that goes with a video source: the same folder and base
// name with ".srt", ".srt.txt" or ".sub" (with its ".idx"), the first that
// can be read; empty when there is none.
std::string FindSubtitleBeside(const std::string& videoPath);

// A track for the multiplexer to open on the subtitle file's path.
std::unique_ptr<CSubTitle> CreateSubtitleTrack();

}  // namespace lumivale
