/*
 * Maps each problem code to the short English name that CMediaDecoder::Fail writes to the
 * diagnostic log, before the path's detail.
 */
#include "media/media_problem.h"

namespace lumivale {

const char* MediaProblemName(EMediaProblem code) {
    switch (code) {
        case EMediaProblem::kNone: return "no problem";
        case EMediaProblem::kUnableToOpenVideo: return "video not opened";
        case EMediaProblem::kUnableToOpenAudio: return "audio not opened";
        case EMediaProblem::kUnsupportedVideo: return "unsupported video";
        case EMediaProblem::kUnsupportedAudio: return "unsupported audio";
        case EMediaProblem::kPhotoTooBig: return "photo too big";
        case EMediaProblem::kNotAFile: return "not a regular file";
    }
    // A value outside the listed codes, such as one cast from an int, falls out of the switch and
    // is named "?".
    return "?";
}

}  // namespace lumivale
