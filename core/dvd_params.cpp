/*
 * Derives the video bit rate that fills the disc once each title's sound and navigation packs are
 * counted, estimates the bytes written at that rate, and sets NTSC or PAL picture formats.
 * DeriveBitRate and EstimatedBytes use the same audio rates and pack ratios.
 */
#include "core/dvd_params.h"

#include <cstdlib>

namespace lumivale {

namespace {

double AudioRate(AudioKind kind) {
    switch (kind) {
    case AudioKind::kAc3: return 448000.0;
    case AudioKind::kMpeg: return 671000.0;
    default: return 1536000.0;
    }
}

constexpr double kAudioPackOverhead = 2048.0 / 2012.0;
constexpr double kPayloadShare = 2012.0 / 2048.0;

}  // namespace

void CDVDParams::DeriveBitRate() {
    // Clamping to 0..kMaxTitles keeps the array reads in range.
    const int count = titleCount < 0 ? 0 : (titleCount > kMaxTitles ? kMaxTitles : titleCount);
    int64_t totalSeconds = 0;
    double audioBits = 0.0;
    for (int i = 0; i < count; ++i) {
        totalSeconds += titleSeconds[i];
        audioBits += static_cast<double>(titleSeconds[i]) * AudioRate(titleAudioKind[i]);
    }
    audioBits *= kAudioPackOverhead;
    // Two 2048-byte navigation packs a second. Kept in 64 bits: a 32-bit shift
    // would wrap for builds longer than about 18 hours.
    const double navBits = static_cast<double>(totalSeconds << 15);

    // With no title time the default rate stays and discBytes is left as it was; this also keeps
    // seconds from being zero below.
    if (totalSeconds == 0) {
        videoBitRate = 4800000.0;
        return;
    }

    int64_t disc = std::strtoll(discSizeText.c_str(), nullptr, 10);
    // Example: "4700000000" becomes 4559000000 after 0.97, then 4529000000 less usedBytes. Text
    // that does not parse gives 0, a negative room and so 0 available bits.
    const double factor = (disc == 4700000000LL || disc == 1470000000LL) ? 0.97 : 0.95;
    disc = static_cast<int64_t>(static_cast<double>(disc) * factor) - 30000000LL - usedBytes;
    discBytes = disc;

    double available = static_cast<double>(disc) * 8.0 - audioBits - navBits;
    if (available < 0.0) available = 0.0;
    const double seconds = static_cast<double>(totalSeconds);
    // Example: one hour of kLpcm on that disc with usedBytes 0 gives about 8.11 Mbit/s here, but
    // the cap is 7.2 Mbit/s less about 1.60 Mbit/s of sound and navigation, so videoBitRate ends
    // near 5.60 Mbit/s.
    const double rate = available * kPayloadShare / seconds * 0.975;
    const double cap = 7200000.0 - (audioBits + navBits) / seconds;
    videoBitRate = rate > cap ? cap : rate;
}

void SetTvFormat(CDVDParams& params, int resolutionIndex, int wide, int pal) {
    if (pal) {
        params.tvStandard = 1;
        params.frameRate = 25.0;
        params.frameRateCode = 3;
        params.width = resolutionIndex == 0 ? 720 : 352;
        params.height = (resolutionIndex == 0 || resolutionIndex == 1) ? 576 : 288;
    } else {
        params.tvStandard = 2;
        params.frameRate = 30000.0 / 1001.0;
        params.frameRateCode = 4;
        params.width = resolutionIndex == 0 ? 720 : 352;
        params.height = (resolutionIndex == 0 || resolutionIndex == 1) ? 480 : 240;
    }
    params.aspectCode = wide ? 3 : 2;
}

double CDVDParams::EstimatedBytes() const {
    const int count = titleCount < 0 ? 0 : (titleCount > kMaxTitles ? kMaxTitles : titleCount);
    double bits = 0.0;
    for (int i = 0; i < count; ++i) {
        const double seconds = titleSeconds[size_t(i)];
        bits += seconds * (videoBitRate / kPayloadShare + AudioRate(titleAudioKind[size_t(i)]) * kAudioPackOverhead);
        // 32768 bits is two 2048-byte packs, the same figure as totalSeconds << 15 in
        // DeriveBitRate.
        bits += seconds * 32768.0;  // two navigation packs a second
    }
    return bits / 8.0;
}

}  // namespace lumivale
