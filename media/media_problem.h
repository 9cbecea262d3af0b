#pragma once
// Why a media file could not be opened as asked, as the decoded media source
// reports it: a code and what the system said. The front end words it
// (authoring/messages.h).

#include <string>

namespace lumivale {

enum class EMediaProblem : int {
    kNone,
    kUnableToOpenVideo,  // no picture stream that can be decoded (or the file itself)
    kUnableToOpenAudio,  // no sound stream that can be decoded
    kUnsupportedVideo,
    kUnsupportedAudio,
    kPhotoTooBig,        // a still picture larger than the source takes
    kNotAFile,           // a pipe, device or folder where a file was meant (detail: the path)
};

struct CMediaProblem {
    EMediaProblem code = EMediaProblem::kNone;
    std::string detail;  // the system's or the decoder's reason, may be empty

    explicit operator bool() const { return code != EMediaProblem::kNone; }
};

// A short English name of the code, for the diagnostic log.
const char* MediaProblemName(EMediaProblem code);

}  // namespace lumivale
