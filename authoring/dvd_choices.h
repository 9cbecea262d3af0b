#pragma once
// The DVD settings a user chooses in either front end (the CLI's options, the
// main window and its advanced settings) and the build record they make.

#include <string>

#include "core/dvd_params.h"

namespace lumivale {

struct DvdChoices {
    std::string tv = "ntsc";          // "ntsc" or "pal"
    std::string resolution = "high";  // "high" 720 wide, "medium" 352, "low" 352 at half height
    std::string aspect = "16:9";      // or "4:3"
    std::string discSize = "4.7G";    // "4.7G", "1.47G", "650M" or a byte count
    std::string audio = "mp2";        // "mp2" (MPEG-1 Layer II) or "lpcm" for sources without AC-3
    int audioDelayMs = 0;
    int videoDelayMs = 0;
    // Languages of the sound and the subtitles where the sources name none
    // (ISO 639 codes: "de", "ger"); empty: not specified.
    std::string audioLanguage;
    std::string subtitleLanguage;
    int startTitle = 1;               // title-set number of the first title, 1..99
    std::string matrix = "standard";  // or "animation"
    int bFrames = 2;                  // B pictures between reference pictures, 0..2
    // A title menu (first play shows it, each title returns to it) with a
    // thumbnail and name per title; its background an image, or a gradient
    // when empty.
    bool menu = false;
    bool chapterMenus = false;  // and a chapter menu per title (its root menu); implies the title menu
    std::string menuBackground;
};

// The disc sizes offered by name and the byte counts they stand for.
inline constexpr const char* kDiscSizeNames[] = {"4.7G", "1.47G", "650M"};
// The smallest disc a build accepts: what is left after the reserve for the
// file system and navigation must hold a second of video at the top rate.
inline constexpr int64_t kMinDiscBytes = 33000000;

// A disc size as the user writes it: a name ("4.7G", "1.47G", "650M"), a
// byte count ("4700000000", "4.7e9") or a count with a decimal unit ("8.5G",
// "700M", "2000000K"). False when the text is no such size or the size is
// below kMinDiscBytes (`bytes` then holds what was read, or 0).
bool ParseDiscSize(const std::string& text, int64_t& bytes);

// The byte count of a disc size as a decimal text; the default disc's for a
// text ParseDiscSize refuses.
std::string DiscSizeBytes(const std::string& choice);

// The build record for the chosen settings.
CDVDParams MakeDvdParams(const DvdChoices& choices);

// Corrects what a settings file may hold out of range (an unknown name
// becomes the default, numbers are clamped), so that a hand-edited file never
// reaches a build.
void NormalizeDvdChoices(DvdChoices& choices);

}  // namespace lumivale
