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
    int vtsTitle = 1;       // its number inside the title set
    std::string ifoPath;    // its title set's VTS_nn_0.IFO
    // The source path that plays this title (see DvdTitleSourcePath).
    std::string SourcePath() const;
};

// True when `path` names a DVD-Video folder: the disc's folder holding
// VIDEO_TS, the VIDEO_TS folder itself, or its VIDEO_TS.IFO. `titles`
// receives the titles whose title set is present, in the disc's order;
// `error` says why a DVD folder gives none.
// A title set's first title is played from its IFO's path; a later one from
// that path with "#" and its number inside the title set ("VTS_01_0.IFO#2").
std::string DvdTitleSourcePath(const std::string& ifoPath, int vtsTitle);
// The file and title a source path names: a DVD file name followed by "#N"
// gives the file and N (unless a file of the whole name exists); any other
// path gives itself and 0.
void SplitDvdTitleSource(const std::string& path, std::string& file, int& vtsTitle);

bool ListDvdTitles(const std::string& path, std::vector<CDvdTitle>& titles, std::string& error);

}  // namespace lumivale
