/*
 * Reads subtitle files into timed cues and converts cue text for drawing. CSubText loads a
 * SubRip-style file (UTF-16 with a byte-order mark is converted to UTF-8 first), accepts it only
 * if a timing line appears early, and stores each cue in ticks (900 per centisecond) through
 * AddCue, which trims or drops overlapping cues. CSubSUB reads the palette and the timestamp and
 * file-position list of an .idx index, then gathers each cue's subpicture unit from 2048-byte
 * packs of the .sub file. Both readers hand out cues in order through a cursor that only moves
 * forward.
 */
#include "subtitle/sub_files.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/regular_file.h"

namespace lumivale {
namespace {

// SplitLines cuts longer lines to this many bytes, and ReadText accepts a text only if a timing
// line appears within its first kFormatCheckLines lines.
constexpr size_t kMaxLineLength = 255;
constexpr int kFormatCheckLines = 50;
// Times at or past 8 hours would collide with the end-of-stream mark.
constexpr int64_t kMaxCentiseconds = int64_t(kEndOfStream) / 900;

// Milliseconds below a centisecond are dropped: 0:1:2 with 345 ms gives 6234. Only negative fields
// and times at or past the cap give -1; minutes, seconds and milliseconds have no upper bound, so
// 1500 ms adds 150.
int64_t Centiseconds(int h, int m, int s, int ms) {
    if (h < 0 || m < 0 || s < 0 || ms < 0) return -1;
    const int64_t cs = ((int64_t(h) * 60 + m) * 60 + s) * 100 + ms / 10;
    return cs < kMaxCentiseconds ? cs : -1;
}

// Start and end of a timing line in centiseconds; false when it is not one.
bool ParseTimingLine(const std::string& line, int64_t& start, int64_t& end) {
    int h1, m1, s1, ms1, h2, m2, s2, ms2;
    char sep1[8], sep2[8];
    // The separator class takes the SubRip comma as well as a dot or colon. All ten fields must
    // convert, and anything after the end time, such as position coordinates, is ignored.
    if (std::sscanf(line.c_str(), "%d:%d:%d%7[,.:]%d --> %d:%d:%d%7[,.:]%d", &h1, &m1, &s1, sep1, &ms1, &h2, &m2,
                    &s2, sep2, &ms2) != 10)
        return false;
    start = Centiseconds(h1, m1, s1, ms1);
    end = Centiseconds(h2, m2, s2, ms2);
    return start >= 0 && end >= 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Only ASCII white space is trimmed: UTF-8 lead and continuation bytes (and
// Windows-1252 letters) are all above 0x7F, so a multi-byte character is never cut.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Removes a UTF-8 byte-order mark, splits on '\n' and drops one trailing '\r', so CRLF and LF
// files give the same lines. A final newline adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, std::min(nl - pos, kMaxLineLength));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = nl + 1;
    }
    return lines;
}

// A missing file, anything that is not a regular file, and any file over 64 MiB are all refused.
// After that, the read fails only when the stream breaks.
bool ReadWholeFile(const std::string& path, std::string& out) {
    // Subtitle files are small; anything else is not one.
    if (!IsRegularFileUpTo(path, uint64_t(64) << 20)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Cuts at most to limit bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& s, size_t limit) {
    if (s.size() <= limit) return;
    size_t cut = limit;
    size_t back = 0;
    while (cut > 0 && back < 3 && (uint8_t(s[cut]) & 0xC0) == 0x80) --cut, ++back;
    if ((uint8_t(s[cut]) & 0xC0) == 0x80) cut = limit;  // not UTF-8 there: a plain byte cut
    s.resize(cut);
}

// U+00E9 becomes C3 A9 (0xC0|0x03, 0x80|0x29).
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
}

// Windows editors often save subtitles as UTF-16 with a byte-order mark;
// such text is read as the same characters in UTF-8.
std::string FromUtf16IfMarked(const std::string& text) {
    if (text.size() < 2) return text;
    const auto b0 = uint8_t(text[0]), b1 = uint8_t(text[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
    if (!little && !big) return text;
    std::string out;
    auto unit = [&](size_t i) {
        const auto a = uint8_t(text[i]), b = uint8_t(text[i + 1]);
        return char32_t(little ? (b << 8) | a : (a << 8) | b);
    };
    // Starts after the mark, so the result carries none, and an odd trailing byte is dropped.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Code points for bytes 0x80 to 0x9F, indexed by byte - 0x80. DecodeCueText uses them for bytes
// that are not valid UTF-8.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

// %n records how many characters the time took, so rest points just past the milliseconds. When
// the fields do not all convert, rest is left untouched.
bool ParseSubtitleTime(const char* text, int64_t& centiseconds, const char** rest) {
    int h, m, s, ms, used = 0;
    char sep[8];
    if (std::sscanf(text, "%d:%d:%d%7[,.:]%d%n", &h, &m, &s, sep, &ms, &used) != 5) return false;
    centiseconds = Centiseconds(h, m, s, ms);
    if (rest) *rest = text + used;
    return centiseconds >= 0;
}

// Skips each recognised tag in one step, from '<' or '{' to its closing bracket, and copies every
// other character. For example <i>Hi</i> {\an8} becomes "Hi ".
std::string StripCueTags(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        size_t end = std::string::npos;
        if (c == '<') {
            // One of the tags players know: i, b, u, s or font, opening
            // (font with its attributes) or closing.
            size_t k = i + 1;
            if (k < line.size() && line[k] == '/') ++k;
            size_t nameEnd = k;
            while (nameEnd < line.size() && std::isalpha(static_cast<unsigned char>(line[nameEnd]))) ++nameEnd;
            std::string name = line.substr(k, nameEnd - k);
            for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            const bool known = name == "i" || name == "b" || name == "u" || name == "s" || name == "font";
            // A known name must be followed directly by '>' or a space, so "<i2>" stays. "<3" and
            // "a < b" give an empty name and also stay. With no '>' after the name, end stays npos
            // and the '<' is copied.
            if (known && nameEnd < line.size() && (line[nameEnd] == '>' || line[nameEnd] == ' '))
                end = line.find('>', nameEnd);
        } else if (c == '{' && i + 1 < line.size() && line[i + 1] == '\\') {
            // An override block runs from "{\" to the next '}'; without a closing brace the '{' is
            // copied.
            end = line.find('}', i + 2);
        }
        if (end == std::string::npos) {
            out.push_back(c);
            ++i;
        } else {
            i = end + 1;
        }
    }
    return out;
}

// ASCII is copied, and a valid UTF-8 sequence becomes one character. A byte that starts no valid
// sequence becomes one character on its own, so C3 A9 and a lone E9 both give U+00E9.
std::u32string DecodeCueText(const std::string& bytes) {
    std::u32string out;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07, min = 0x10000;
        bool valid = extra > 0 && i + size_t(extra) < n;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, values past U+10FFFF and surrogates are refused. C0 80 falls below the
        // two-byte minimum 0x80, so each of its bytes is mapped singly, as is a lead byte too near
        // the end of the text.
        if (valid && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(c);
            i += size_t(extra) + 1;
        } else {
            // Bytes 0x80 to 0x9F go through the table; bytes 0xA0 to 0xFF keep their own value.
            out.push_back(b < 0xA0 ? char32_t(kWindows1252High[b - 0x80]) : char32_t(b));
            ++i;
        }
    }
    return out;
}

// ---- CSubText ----

bool CSubText::Read(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    return ReadText(text);
}

bool CSubText::ReadText(const std::string& text) {
    // Resets before parsing, so a refused text leaves the reader empty.
    cues_.clear();
    next_ = 0;
    const std::vector<std::string> lines = SplitLines(FromUtf16IfMarked(text));
    int64_t start = 0, end = 0;
    bool qualifies = false;
    for (size_t i = 0; i < lines.size() && i < size_t(kFormatCheckLines) && !qualifies; ++i)
        qualifies = ParseTimingLine(lines[i], start, end);
    if (!qualifies) return false;

    // Each cue is a timing line followed by up to kMaxLines non-blank lines. Lines that were not
    // taken, such as a cue number or surplus text, are skipped by the search for the next timing
    // line.
    size_t i = 0;
    while (true) {
        while (i < lines.size() && !ParseTimingLine(lines[i], start, end)) ++i;
        if (i >= lines.size()) break;
        ++i;
        if (start >= end) break;  // a cue that ends before it starts ends the file
        std::string cueText;
        int count = 0;
        while (count < kMaxLines && i < lines.size()) {
            const std::string line = Trim(lines[i++]);
            // A blank line ends the cue. A timing line with no text gives empty text, which AddCue
            // drops without stopping the loop.
            if (line.empty()) break;
            cueText += line;
            cueText += "||";
            ++count;
        }
        CutUtf8(cueText, kMaxTextBytes);
        // 00:00:01,500 --> 00:00:04,000 gives start 135000 and duration 225000. Times below the
        // cap keep each product under kEndOfStream.
        AddCue(uint32_t(start * 900), uint32_t((end - start) * 900), count, cueText);
    }
    return !cues_.empty();
}

bool CSubText::AddCue(uint32_t start, uint32_t duration, int lines, const std::string& text) {
    if (cues_.size() >= size_t(kMaxCues) || text.empty()) return false;
    if (!cues_.empty()) {
        const uint64_t prevEnd = uint64_t(cues_.back().start) + cues_.back().duration;
        const uint64_t prevStart = cues_.back().start;
        const uint64_t newEnd = uint64_t(start) + duration;
        // Cues stay ordered and never overlap. A cue ending no later than the previous one is
        // dropped, and one starting at or before the previous end is moved to start there. With
        // the previous cue at 0-1000, a cue at 500-2000 is stored as 1000-2000.
        if (prevEnd >= newEnd) return false;
        if (start <= prevStart || prevEnd >= start) {
            duration = uint32_t(newEnd - prevEnd);
            start = uint32_t(prevEnd);
            if (duration < 1) return false;
        }
    }
    cues_.push_back(Cue{start, duration, lines, text});
    return true;
}

// ---- CSubSUB ----

CSubSUB::~CSubSUB() {
    if (sub_) std::fclose(sub_);
}

bool CSubSUB::Open(const std::string& subPath) {
    // Closes the .sub from an earlier Open first, so a failed reopen leaves no file open.
    if (sub_) std::fclose(sub_), sub_ = nullptr;
    std::string idxPath = subPath;
    const size_t slash = idxPath.find_last_of('/');
    const size_t dot = idxPath.find_last_of('.');
    // Swaps the extension only when the last dot follows the last slash. "/v/film.sub" gives
    // "/v/film.idx", and "/v.d/film" gives "/v.d/film.idx".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) idxPath.resize(dot);
    idxPath += ".idx";
    std::string index;
    if (!ReadWholeFile(idxPath, index)) return false;
    if (!IsRegularFileUpTo(subPath, UINT64_MAX)) return false;
    sub_ = std::fopen(subPath.c_str(), "rb");
    if (!sub_) return false;
    return ReadIndex(index);
}

bool CSubSUB::ReadIndex(const std::string& text) {
    starts_.clear();
    filePos_.clear();
    next_ = 0;
    hasPalette_ = false;
    const std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    bool stream = false;
    // Header pass: palette lines are read up to the first "id:" line, which starts the timestamp
    // list. An index without one is refused.
    for (; i < lines.size() && !stream; ++i) {
        const std::string& line = lines[i];
        if (line.size() >= 4 && strncasecmp(line.c_str(), "pale", 4) == 0) {
            unsigned v[16] = {};
            const int got = std::sscanf(line.c_str(),
                                        "palette: %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x",
                                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                                        &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]);
            // A line with fewer than 16 values fills only those entries and leaves HasPalette
            // false.
            for (int k = 0; k < got; ++k) palette_[size_t(k)] = v[k] & 0xFFFFFF;
            hasPalette_ = got == 16;
        } else if (line.size() >= 3 && strncasecmp(line.c_str(), "id", 2) == 0 && line[2] == ':') {
            stream = true;
        }
    }
    if (!stream) return false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Blank and '#' lines are skipped. Any other line that is not a whole timestamp entry,
        // such as a second "id:", ends the list, so only the first stream is read.
        if (line.empty() || line[0] == '#') continue;
        int h, m, s, ms;
        char sep[8];
        uint64_t pos = 0;
        if (std::sscanf(line.c_str(), "timestamp: %d:%d:%d%7[,.:]%d, filepos: %" SCNx64, &h, &m, &s, sep, &ms,
                        &pos) < 6)
            break;
        const int64_t cs = Centiseconds(h, m, s, ms);
        if (cs < 0) break;
        if (starts_.size() >= size_t(kMaxCues)) continue;
        starts_.push_back(uint32_t(cs * 900));
        filePos_.push_back(pos);
    }
    // Succeeds even with no cues; the caller checks CueCount.
    return true;
}

int CSubSUB::GetNextUnit(uint8_t* out, int maxBytes) {
    // Bad arguments or a missing file still consume the cue, so the cursor keeps pace with
    // NextStart.
    if (next_ >= starts_.size() || !sub_ || !out || maxBytes <= 0) {
        if (next_ < starts_.size()) ++next_;
        return 0;
    }
    const uint64_t pos = filePos_[next_++];
    const int limit = std::min(maxBytes, kUnitLimit);
    std::memset(out, 0, size_t(limit));
    if (pos > uint64_t(INT64_MAX) || fseeko(sub_, off_t(pos), SEEK_SET) != 0) return 0;
    uint8_t pack[2048];
    int used = 0;
    // Reads consecutive packs and appends their payloads. Reading stops at a short read, at a pack
    // that starts another unit, or at a payload that would pass the limit.
    for (bool first = true;; first = false) {
        if (std::fread(pack, 1, sizeof pack, sub_) != sizeof pack) break;
        // In the program-stream pack, bytes 18-19 hold the PES packet length and byte 22 the PES
        // header data length. The payload follows that header and one more byte.
        const int length = (pack[18] << 8) | pack[19];
        int header = pack[22];
        if (!first && header != 0) break;  // the next unit starts here
        // Any header length other than 5 or 8 is treated as 0, which puts the payload at byte 24.
        if (header != 5 && header != 8) header = 0;
        const int at = 24 + header;
        // A damaged length must not read past the pack.
        const int take = std::clamp(length - 4 - header, 0, int(sizeof pack) - at);
        if (used + take > limit) break;
        std::memcpy(out + used, pack + at, size_t(take));
        used += take;
    }
    return used;
}

// Entries never set stay 0 and convert to 0x108080.
std::array<uint32_t, 16> CSubSUB::PaletteYCrCb() const {
    std::array<uint32_t, 16> out{};
    for (size_t i = 0; i < 16; ++i) out[i] = RgbToYCrCb(palette_[i]);
    return out;
}

// Applies the BT.601 studio-range weights and rounds each component into 0..255. White 0xFFFFFF
// gives Y 235 with Cr and Cb 128, so 0xEB8080; black gives 0x108080.
uint32_t RgbToYCrCb(uint32_t rgb) {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto byte = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    const uint32_t y = byte(0.257 * r + 0.504 * g + 0.098 * b + 16);
    const uint32_t cr = byte(0.439 * r - 0.368 * g - 0.071 * b + 128);
    const uint32_t cb = byte(-0.148 * r - 0.291 * g + 0.439 * b + 128);
    return (y << 16) | (cr << 8) | cb;
}

}  // namespace lumivale
