#pragma once
// What a video file's pictures are like, learnt from the file's own bytes
// (MPEG start codes, AVI stream headers, DVD navigation files) rather than
// from the decoder: interlacing, field order, MPEG frame rate, and for DVD
// material which VOB file to read.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

class CVideoSourceTester {
public:
    int interlaced = 0;
    int topFieldFirst = 1;
    int progressiveSequence = 0;
    // 29.97002997 or 25.0; 0.0 when no rate was found.
    double frameRate = 0.0;
    // The file to read; rewritten for DVD navigation files.
    std::string path;

    // Fills the fields above for `path`. Files that cannot be read leave the
    // defaults.
    void Probe(const std::string& path);

    // The MPEG part of Probe over a block of bytes (exposed for the tests).
    void ScanMpeg(const uint8_t* data, size_t size);
    // The AVI part of Probe: true when a DV video stream header was found.
    static bool HasDvStreamHeader(const uint8_t* data, size_t size);
};

// The "VTS_nn_1.VOB" path of the title set in `folder` whose VOB parts are the
// largest in total (the lower number on equal sums); empty when the folder
// holds no title set.
std::string PickLargestTitleSet(const std::string& folder);

// The frame rate a title set's IFO declares (25.0 for PAL, else 29.97002997),
// or 0.0 when the IFO cannot be read.
double TitleSetFrameRate(const std::string& ifoPath);

// Helpers on file names shared by the media input.
std::string FileExtensionLower(const std::string& path);  // ".vob"
std::string FileNamePart(const std::string& path);        // after the last '/'
// The path with its last five characters (a digit and a 4-character
// extension) replaced by `tail`; when that file is missing, the same with the
// tail in lower case (DVD folders copied from discs are often lower case).
std::string ReplaceDvdTail(const std::string& path, const std::string& tail);
int64_t FileSize(const std::string& path);  // -1 when missing
// True for the names of a DVD folder's files: the last 12 characters of the
// name start with "VTS_" or "VIDEO_TS" (any case).
bool IsDvdFileName(const std::string& path);
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);

}  // namespace lumivale
