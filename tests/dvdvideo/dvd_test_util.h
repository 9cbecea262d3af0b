#pragma once
// Building small titles from synthetic sources, for the writer's tests.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/dvd_params.h"
#include "dvdvideo/dvd_mplex.h"
#include "tests/common/test_util.h"
#include "tests/dvdvideo/pack_walker.h"
#include "tests/dvdvideo/test_sources.h"

namespace lumivale::test {

// 48 kHz 16-bit stereo PCM of `seconds`, a recognisable ramp.
inline std::vector<uint8_t> SyntheticPcm(double seconds) {
    std::vector<uint8_t> pcm(size_t(seconds * 48000) * 4);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7 + (i >> 9));
    return pcm;
}

inline CDVDParams ParamsFor(const std::string& folder) {
    CDVDParams p;
    p.outputFolder = folder;
    return p;
}

inline std::string Vob(const std::string& folder, int set, int part) {
    char name[32];
    std::snprintf(name, sizeof name, "/VTS_%02d_%d.VOB", set, part);
    return folder + name;
}

inline std::vector<CPackInfo> Packs(const std::vector<uint8_t>& vob) {
    std::vector<CPackInfo> packs;
    std::string error;
    EXPECT_TRUE(WalkPacks(vob, packs, error)) << error;
    return packs;
}

// The DSI/PCI fields of the navigation pack at `pack` of a VOB image.
inline uint32_t Dsi32(const std::vector<uint8_t>& vob, size_t pack, size_t off) {
    return GetBE32(vob.data(), pack * 2048 + 0x407 + off);
}
inline uint32_t Pci32(const std::vector<uint8_t>& vob, size_t pack, size_t off) {
    return GetBE32(vob.data(), pack * 2048 + 0x2D + off);
}

}  // namespace lumivale::test
