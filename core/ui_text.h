#pragma once
// User-interface texts by numeric id, in English or translated through the
// chosen language file. "||" in a text becomes a line break.

#include <string>

namespace lumivale {

// The text for id; "...." for an id without a text.
std::string GetText(int id);

// The built-in English text for id, untranslated and with "||" kept.
const char* EnglishText(int id);

// The language file whose [String] section translates the English texts; an
// empty path (or translated == false) means English.
void SetTranslation(const std::string& languageFile, bool translated);

// Text ids. Blocks by window: 100-126 main window, 300-303 start-up,
// 401-432 encoding, 1001-1004 tasks, 2000-2104 advanced settings, 3000-3601
// video task, 4000-4303 slide show, 6000-6303 burning, 6400-6499 disc image.
namespace text {
inline constexpr int kNtsc = 114;
inline constexpr int kPal = 115;
inline constexpr int kHigh480 = 116;
inline constexpr int kMedium480 = 117;
inline constexpr int kLow240 = 118;
inline constexpr int kHigh576 = 119;
inline constexpr int kMedium576 = 120;
inline constexpr int kLow288 = 121;
inline constexpr int kFullScreen = 124;
inline constexpr int kWideScreen = 125;
inline constexpr int kNeverTranslated = 127;
inline constexpr int kNeedDirectX = 300;
inline constexpr int kNeedWindows2000 = 301;
inline constexpr int kNeedMmx = 302;
inline constexpr int kTaskSlideShow = 1001;
inline constexpr int kTaskVideoFiles = 1002;
inline constexpr int kTaskCamcorder = 1003;
inline constexpr int kTaskDiscImage = 1004;
inline constexpr int kPhotoFiles = 3311;
}  // namespace text

}  // namespace lumivale
