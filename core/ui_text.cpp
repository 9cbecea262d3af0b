#include "core/ui_text.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "core/profile_text.h"

namespace lumivale {

namespace {

struct TextEntry {
    int id;
    const char* text;
};

// Sorted by id. Each subsystem's messages sit in its block.
constexpr TextEntry kTexts[] = {
    // Main window
    {100, "Lumivale"},
    {114, "NTSC"},
    {115, "PAL"},
    {116, "High (720x480)"},
    {117, "Medium (352x480)"},
    {118, "Low (352x240)"},
    {119, "High (720x576)"},
    {120, "Medium (352x576)"},
    {121, "Low (352x288)"},
    {124, "Full Screen (4:3)"},
    {125, "Wide Screen (16:9)"},
    {127, "English"},
    // Start-up
    {300, "DirectX 8.0 or greater is needed to run Lumivale."},
    {301, "Lumivale only runs on Windows 2000, XP or greater versions."},
    {302, "Lumivale only runs when the CPU supports MMX."},
    // Tasks
    {1001, "Photo Slide Show to DVD"},
    {1002, "Video Files (avi,wmv...) to DVD"},
    {1003, "Digital Camcorder Direct to DVD"},
    {1004, "Disc Image or DVD Video Folder to DVD"},
    // Video task
    {3311, "Photo Files"},
};

constexpr bool TextsSorted() {
    for (size_t i = 1; i < std::size(kTexts); ++i)
        if (kTexts[i - 1].id >= kTexts[i].id) return false;
    return true;
}
static_assert(TextsSorted(), "text ids must be unique and in ascending order");

std::mutex gMutex;
std::string gLanguageFile;
bool gTranslated = false;

bool OnlyBlanks(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

const char* EnglishText(int id) {
    const auto* end = std::end(kTexts);
    const auto* it = std::lower_bound(std::begin(kTexts), end, id,
                                      [](const TextEntry& e, int v) { return e.id < v; });
    return (it != end && it->id == id) ? it->text : "....";
}

void SetTranslation(const std::string& languageFile, bool translated) {
    std::lock_guard lock(gMutex);
    gLanguageFile = languageFile;
    gTranslated = translated && !languageFile.empty();
}

std::string GetText(int id) {
    std::string result = EnglishText(id);
    std::string file;
    bool translated;
    {
        std::lock_guard lock(gMutex);
        file = gLanguageFile;
        translated = gTranslated;
    }
    if (translated && id != text::kNeverTranslated) {
        std::string translation = ReadProfileString(file, "String", result, "");
        if (translation.size() > 2047) translation.resize(2047);
        if (!OnlyBlanks(translation)) result = std::move(translation);
    }
    std::string out;
    out.reserve(result.size());
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i] == '|' && i + 1 < result.size() && result[i + 1] == '|') {
            out += '\n';
            ++i;
        } else {
            out += result[i];
        }
    }
    return out;
}

}  // namespace lumivale
