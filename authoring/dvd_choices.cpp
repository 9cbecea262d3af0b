#include "authoring/dvd_choices.h"

#include <algorithm>
#include <cstdlib>

namespace lumivale {

std::string DiscSizeBytes(const std::string& choice) {
    if (choice == "4.7G") return "4700000000";
    if (choice == "1.47G") return "1470000000";
    if (choice == "650M") return "681984000";
    return choice;
}

CDVDParams MakeDvdParams(const DvdChoices& o) {
    CDVDParams params;
    const int resolution = o.resolution == "high" ? 0 : o.resolution == "medium" ? 1 : 2;
    SetTvFormat(params, resolution, o.aspect == "16:9", o.tv == "pal");
    params.discSizeText = DiscSizeBytes(o.discSize);
    params.compressAudio = o.audio == "mp2" ? 1 : 0;
    params.audioDelay = o.audioDelayMs / 1000.0;
    params.videoDelay = o.videoDelayMs / 1000.0;
    params.titleMenu = o.menu || o.chapterMenus ? 1 : 0;
    params.chapterMenus = o.chapterMenus ? 1 : 0;
    params.menuBackground = o.menuBackground;
    if (o.matrix == "animation") {
        params.interMatrix = "Default";
        params.intraMatrix = "08";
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
    const bool named = std::find(std::begin(kDiscSizeNames), std::end(kDiscSizeNames), c.discSize) !=
                       std::end(kDiscSizeNames);
    if (!named) {
        // A custom size is a plain byte count of at least one sector.
        const bool digits = !c.discSize.empty() && c.discSize.size() <= 15 &&
                            c.discSize.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::atoll(c.discSize.c_str()) < 2048) c.discSize = def.discSize;
    }
    c.startTitle = std::clamp(c.startTitle, 1, kMaxTitles);
    c.audioDelayMs = std::clamp(c.audioDelayMs, -10000, 10000);
    c.videoDelayMs = std::clamp(c.videoDelayMs, -10000, 10000);
}

}  // namespace lumivale
