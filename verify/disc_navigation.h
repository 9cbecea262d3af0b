#pragma once
// The navigation of a DVD as the IFO checker read it, handed on to the
// checks that follow: the parsed VIDEO_TS.IFO and title set IFOs with their
// bytes, and each title set's VOB files.

#include <cstdint>
#include <string>
#include <vector>

#include "dvdvideo/ifo_reader.h"

namespace lumivale {

struct TitleSetNavigation {
    int number = 0;              // 1..99
    std::string ifoName;         // VTS_nn_0.IFO
    bool parsed = false;         // the IFO read as a title set; the fields below are its
    IfoTitleSet ifo;
    std::vector<uint8_t> bytes;
    uint64_t menuVobBytes = 0;   // VTS_nn_0.VOB, 0 when there is none
    std::vector<std::string> titleVobs;  // VTS_nn_1.VOB, ... up to the first missing one
    uint64_t titleVobBytes = 0;
};

struct DiscNavigation {
    bool vmgParsed = false;
    IfoVideoManager vmg;
    std::vector<uint8_t> vmgBytes;
    std::vector<TitleSetNavigation> titleSets;  // VTS_01 up to the last IFO present
};

}  // namespace lumivale
