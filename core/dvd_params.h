#pragma once
// The build record of one DVD: every choice the user makes for a build, and
// the video bit rate derived from the titles' lengths and the disc size.

#include <array>
#include <cstdint>
#include <string>

#include "core/audio.h"

namespace lumivale {

inline constexpr int kMaxTitles = 99;

inline constexpr const char* kDefaultInterMatrix =
    "101112131415161711121314151617181213141516171819131415161718191A"
    "1415161718191A1B15161718191A1B1C161718191A1B20201718191A1B1C2022";

class CDVDParams {
public:
    CDVDParams() = default;
    virtual ~CDVDParams() = default;

    // Fills videoBitRate and discBytes from the title list and the disc size.
    void DeriveBitRate();
    // The bytes the titles take at videoBitRate with their sound and
    // navigation packs: what a build of them writes, near enough.
    double EstimatedBytes() const;

    int width = 720;
    int height = 480;
    int tvStandard = 2;      // 2 = NTSC, 1 = PAL
    int aspectCode = 3;      // MPEG aspect_ratio_information: 3 = 16:9, 2 = 4:3
    double frameRate = 30000.0 / 1001.0;
    int frameRateCode = 4;   // 4 = 29.97, 3 = 25
    double videoBitRate = 4800000.0;
    std::string intraMatrix = "Default";
    std::string interMatrix = kDefaultInterMatrix;
    int bFrames = 2;         // B pictures between reference pictures, 0..2
    int titleCount = 0;
    std::array<int, kMaxTitles> titleSeconds{};
    std::array<AudioKind, kMaxTitles> titleAudioKind{};  // as the front end decides it
    std::string outputFolder;  // the VIDEO_TS folder
    std::string caption;       // job name shown in the encoder's progress
    int64_t discBytes = 4700000000LL;
    std::string discSizeText = "4700000000";
    // Bytes of the disc already taken by title sets the build keeps (earlier
    // camcorder scenes): the titles get the room that is left.
    int64_t usedBytes = 0;
    int compressAudio = 1;
    int flipVertical = 0;
    double videoDelay = 0.0;   // seconds, added to every video time stamp
    double audioDelay = 0.0;   // seconds, added to every audio time stamp
    // The disc gets a title menu: each title set then has a root menu that
    // leads to it (the menu itself is made once the titles are written).
    int titleMenu = 0;
    int chapterMenus = 0;        // and each title set a chapter menu as its root menu
    std::string menuBackground;  // an image file, or empty for a gradient
    // Languages the disc gives its sound and subtitles (ISO 639-1 or 639-2
    // codes) when the sources name none; empty: not specified.
    std::string audioLanguage;
    std::string subtitleLanguage;
};

// resolutionIndex 0 = full, 1 = half width, 2 (or any other) = half width and
// half height; wide selects 16:9.
void SetTvFormat(CDVDParams& params, int resolutionIndex, int wide, int pal);

// The audio kind of a title for a front end that has no AC-3 to pass through.
inline AudioKind AudioKindFor(const CDVDParams& params) {
    return params.compressAudio ? AudioKind::kMpeg : AudioKind::kLpcm;
}

}  // namespace lumivale
