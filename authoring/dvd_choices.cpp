/*
 * Reads disc sizes as the user writes them, turns the chosen DVD settings into a build record, and
 * repairs settings read from a file. MakeDvdParams maps every text it does not recognise to a
 * single case: any resolution other than "high" or "medium" becomes low, and DiscSizeBytes falls
 * back to 4.7 GB for a size ParseDiscSize refuses. NormalizeDvdChoices tests sizes with the same
 * ParseDiscSize, so a size it keeps is one MakeDvdParams reads as written.
 */
#include "authoring/dvd_choices.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lumivale {

bool ParseDiscSize(const std::string& text, int64_t& bytes) {
    bytes = 0;
    // The three named sizes are matched exactly before any parsing, so "650M" means a CD-R's byte
    // count, not 650 000 000.
    if (text == "4.7G") bytes = 4700000000LL;
    else if (text == "1.47G") bytes = 1470000000LL;
    else if (text == "650M") bytes = 681984000LL;  // a CD-R's 333 000 sectors
    if (bytes > 0) return true;
    if (text.empty() || text.size() > 32) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    // strtod must read at least one character and give a finite, positive value; errno catches an
    // overflow such as "1e999".
    if (end == begin || errno != 0 || !std::isfinite(value) || value <= 0) return false;
    std::string unit(end);
    // A trailing B or b is dropped, so "700MB" reads as 700M. Units are decimal, e.g. "8.5G" gives
    // 8 500 000 000 bytes.
    if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.pop_back();
    if (unit == "K" || unit == "k") value *= 1e3;
    else if (unit == "M" || unit == "m") value *= 1e6;
    else if (unit == "G" || unit == "g") value *= 1e9;
    else if (!unit.empty()) return false;
    // Far above any disc, and inside 64 bits.
    if (value > 1e15) return false;
    bytes = static_cast<int64_t>(std::llround(value));
    // A size below kMinDiscBytes is refused, but bytes still holds the value that was read.
    return bytes >= kMinDiscBytes;
}

std::string DiscSizeBytes(const std::string& choice) {
    int64_t bytes = 0;
    if (!ParseDiscSize(choice, bytes)) bytes = 4700000000LL;
    return std::to_string(bytes);
}

CDVDParams MakeDvdParams(const DvdChoices& o) {
    CDVDParams params;
    // Any resolution text other than "high" or "medium" gives the low setting, code 2.
    const int resolution = o.resolution == "high" ? 0 : o.resolution == "medium" ? 1 : 2;
    SetTvFormat(params, resolution, o.aspect == "16:9", o.tv == "pal");
    params.discSizeText = DiscSizeBytes(o.discSize);
    params.compressAudio = o.audio == "mp2" ? 1 : 0;
    params.audioDelay = o.audioDelayMs / 1000.0;
    params.videoDelay = o.videoDelayMs / 1000.0;
    params.audioLanguage = o.audioLanguage;
    params.subtitleLanguage = o.subtitleLanguage;
    // Chapter menus need the title menu, so either choice turns the title menu on.
    params.titleMenu = o.menu || o.chapterMenus ? 1 : 0;
    params.chapterMenus = o.chapterMenus ? 1 : 0;
    params.menuBackground = o.menuBackground;
    params.bFrames = o.bFrames;
    if (o.matrix == "animation") {
        params.interMatrix = "Default";
        params.intraMatrix = "08";
        // The intra matrix text is 64 two-digit entries: "08" first, then "20" 63 times.
        for (int i = 0; i < 63; ++i) params.intraMatrix += "20";
    }
    return params;
}

void NormalizeDvdChoices(DvdChoices& c) {
    const DvdChoices def;
    auto oneOf = [](std::string& v, std::initializer_list<const char*> names, const std::string& fallback) {
        for (const char* n : names)
            if (v == n) return;
        v = fallback;
    };
    oneOf(c.tv, {"ntsc", "pal"}, def.tv);
    oneOf(c.resolution, {"high", "medium", "low"}, def.resolution);
    oneOf(c.aspect, {"16:9", "4:3"}, def.aspect);
    oneOf(c.audio, {"mp2", "lpcm"}, def.audio);
    oneOf(c.matrix, {"standard", "animation"}, def.matrix);
    // A named size is kept as its name. Any other text must parse as a size of at least
    // kMinDiscBytes, or the default replaces it.
    const bool named = std::find(std::begin(kDiscSizeNames), std::end(kDiscSizeNames), c.discSize) !=
                       std::end(kDiscSizeNames);
    int64_t bytes = 0;
    if (!named && !ParseDiscSize(c.discSize, bytes)) c.discSize = def.discSize;
    c.startTitle = std::clamp(c.startTitle, 1, kMaxTitles);
    c.bFrames = std::clamp(c.bFrames, 0, 2);
    c.audioDelayMs = std::clamp(c.audioDelayMs, -10000, 10000);
    c.videoDelayMs = std::clamp(c.videoDelayMs, -10000, 10000);
}

}  // namespace lumivale
