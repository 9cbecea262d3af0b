#pragma once
// The titles of a DVD-Video folder, as its VIDEO_TS.IFO lists them, so that a
// whole disc (or one of its titles) can be a source: each title is played
// from its title set's VOBs through the program-stream reader.

#include <string>
#include <vector>

namespace lumivale {

struct CDvdTitle {
    int number = 0;         // 1.. in the disc's title table
    int titleSet = 0;       // its VTS number
    std::string ifoPath;    // its title set's VTS_nn_0.IFO
};

// True when `path` names a DVD-Video folder: the disc's folder holding
// VIDEO_TS, the VIDEO_TS folder itself, or its VIDEO_TS.IFO. `titles`
// receives the titles whose title set is present, in the disc's order;
// `error` says why a DVD folder gives none.
bool ListDvdTitles(const std::string& path, std::vector<CDvdTitle>& titles, std::string& error);

}  // namespace lumivale
