#pragma once
// Subtitle file readers: CSubText reads SubRip-style text cues, CSubSUB reads
// a VobSub pair (".idx" index with ".sub" packs of ready-made subpicture units).

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/media_time.h"

namespace lumivale {

// Parses "h:m:s<sep>ms" (sep one or more of ",.:") at the start of text into
// centiseconds; false when a field is missing or out of range.
bool ParseSubtitleTime(const char* text, int64_t& centiseconds, const char** rest = nullptr);

// Cue text bytes as characters: UTF-8 where the bytes are valid UTF-8,
// Windows-1252 for every byte that is not.
std::u32string DecodeCueText(const std::string& bytes);
// A cue line without its formatting tags: those players know of SubRip
// ("<i>", "</b>", "<u>", "<s>", "<font color=...>") and the override blocks
// of SSA/ASS ("{\an8}"). Text that only looks alike ("a < b", "<3",
// "{note}") is kept.
std::string StripCueTags(const std::string& line);

class CSubText {
public:
    static constexpr int kMaxCues = 4091;
    static constexpr int kMaxLines = 4;
    static constexpr size_t kMaxTextBytes = 1023;

    struct Cue {
        uint32_t start = 0;     // ticks
        uint32_t duration = 0;  // ticks
        int lines = 0;
        std::string text;  // every line followed by "||"
    };

    virtual ~CSubText() = default;

    // Reads a text subtitle file; false when it is refused (no timing line in
    // its first 50 lines, or no cue stored).
    bool Read(const std::string& path);
    // The same from text already in memory.
    bool ReadText(const std::string& text);
    // Stores one cue under the overlap rules; false when it was dropped.
    bool AddCue(uint32_t start, uint32_t duration, int lines, const std::string& text);

    const std::vector<Cue>& Cues() const { return cues_; }
    // The next cue to hand out, or null when none is left.
    const Cue* Next() const { return next_ < cues_.size() ? &cues_[next_] : nullptr; }
    void Advance() {
        if (next_ < cues_.size()) ++next_;
    }
    uint32_t NextStart() const { return Next() ? Next()->start : kEndOfStream; }

private:
    std::vector<Cue> cues_;
    size_t next_ = 0;
};

class CSubSUB {
public:
    static constexpr int kMaxCues = 4096;
    static constexpr int kUnitLimit = 63000;

    virtual ~CSubSUB();

    // Opens "name.sub" with its "name.idx"; false when either is missing or
    // the index has no stream.
    bool Open(const std::string& subPath);
    // Reads an index from memory (the ".sub" file is opened separately).
    bool ReadIndex(const std::string& text);

    // Collects the next cue's subpicture unit into out (maxBytes of room) and
    // moves to the following cue; the unit's size, 0 on failure.
    int GetNextUnit(uint8_t* out, int maxBytes);

    uint32_t NextStart() const { return next_ < starts_.size() ? starts_[next_] : kEndOfStream; }
    size_t CueCount() const { return starts_.size(); }
    uint32_t Start(size_t i) const { return starts_[i]; }
    uint64_t FilePos(size_t i) const { return filePos_[i]; }
    bool HasPalette() const { return hasPalette_; }
    // 0x00RRGGBB.
    const std::array<uint32_t, 16>& Palette() const { return palette_; }
    // The palette as 0x00YYCrCb, as the title's colour table holds it.
    std::array<uint32_t, 16> PaletteYCrCb() const;

private:
    std::FILE* sub_ = nullptr;
    std::vector<uint32_t> starts_;
    std::vector<uint64_t> filePos_;
    std::array<uint32_t, 16> palette_{};
    bool hasPalette_ = false;
    size_t next_ = 0;
};

// 0x00RRGGBB to 0x00YYCrCb (ITU-R BT.601, studio range).
uint32_t RgbToYCrCb(uint32_t rgb);

}  // namespace lumivale
