/*
 * Presents one subtitle file as a stream of DVD subpicture units. Open picks the reader by
 * extension: .sub for VobSub, anything else as text, which also needs an Arial font. GetNextUnit
 * returns the next cue's unit, taking bitmap units straight from the file and drawing and coding
 * text cues on demand. After Open and each GetNextUnit, nextStart_ is refreshed to the following
 * cue's start.
 */
#include "subtitle/subtitle_track.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/diag_log.h"
#include "core/regular_file.h"
#include "platform/text_renderer.h"
#include "subtitle/sub_picture.h"

namespace lumivale {

bool IsBitmapSubtitlePath(const std::string& path) {
    if (path.size() < 4) return false;
    // Compares the last four characters in lower case, so "FILM.SUB" also counts as bitmap.
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".sub";
}

CSubTitleTrack::CSubTitleTrack() = default;
CSubTitleTrack::~CSubTitleTrack() = default;

int CSubTitleTrack::Open(const std::string& path, int ntsc, uint32_t offset) {
    ntsc_ = ntsc;
    offset_ = offset;
    kind_ = kNone;
    nextStart_ = kEndOfStream;
    problem_ = EProblem::kNone;
    problemFile_ = path;
    if (IsBitmapSubtitlePath(path)) {
        // An index with no timestamps is refused too, since it would give no units.
        if (!bitmap_.Open(path) || bitmap_.CueCount() == 0) {
            problem_ = EProblem::kUnreadable;
            Log("Subtitles: %s (with its .idx) refused\n", path.c_str());
            return 0;
        }
        kind_ = kBitmap;
    } else {
        if (!text_.Read(path)) {
            problem_ = EProblem::kUnreadable;
            Log("Subtitles: %s has no cues that can be read\n", path.c_str());
            return 0;
        }
        font_ = std::make_unique<CTextRenderer>();
        if (!font_->Open("Arial", CSubPicture::kCellHeight)) {
            Log("Subtitles: no font for \"Arial\"; %s is not shown\n", path.c_str());
            font_.reset();
            problem_ = EProblem::kNoFont;
            return 0;
        }
        kind_ = kText;
    }
    UpdateNextStart();
    return 1;
}

void CSubTitleTrack::UpdateNextStart() {
    nextStart_ = kind_ == kText ? text_.NextStart() : kind_ == kBitmap ? bitmap_.NextStart() : kEndOfStream;
}

int CSubTitleTrack::GetNextUnit(uint8_t* out, int maxBytes) {
    int size = 0;
    if (kind_ == kBitmap) {
        size = bitmap_.GetNextUnit(out, maxBytes);
    } else if (kind_ == kText) {
        const CSubText::Cue* cue = text_.Next();
        if (cue && out) {
            // A fresh picture is made per cue. The unsigned duration is never negative here, so
            // each unit carries a stop command.
            CSubPicture picture(ntsc_, int64_t(cue->duration), font_.get());
            picture.DrawCue(cue->text, cue->lines);
            picture.Index();
            size = picture.Encode();
            // A unit that does not fit the caller's room is reported as size 0, and the cue is
            // still consumed below.
            if (size > maxBytes) size = 0;
            if (size > 0) std::memcpy(out, picture.Unit().data(), size_t(size));
        }
        text_.Advance();
    }
    UpdateNextStart();
    return size;
}

int CSubTitleTrack::GetPalette(uint32_t* entries16) {
    // Only a bitmap track whose index had all 16 palette entries supplies colours, converted to
    // YCrCb.
    if (kind_ != kBitmap || !bitmap_.HasPalette() || !entries16) return 0;
    const auto palette = bitmap_.PaletteYCrCb();
    std::copy(palette.begin(), palette.end(), entries16);
    return 1;
}

std::string FindSubtitleBeside(const std::string& videoPath) {
    std::string base = videoPath;
    const size_t slash = base.find_last_of('/');
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    // Only regular files: a pipe of that name would block the open.
    auto readable = [](const std::string& p) { return IsRegularFileUpTo(p, UINT64_MAX); };
    // Text subtitles are preferred. For film.mp4 the order is film.srt, then film.srt.txt, then
    // film.sub, which counts only when film.idx exists too.
    for (const char* ext : {".srt", ".srt.txt"})
        if (readable(base + ext)) return base + ext;
    if (readable(base + ".sub") && readable(base + ".idx")) return base + ".sub";
    return {};
}

std::unique_ptr<CSubTitle> CreateSubtitleTrack() { return std::make_unique<CSubTitleTrack>(); }

}  // namespace lumivale
