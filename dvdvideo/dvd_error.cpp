/*
 * Gives each error code a fixed short English name, meant for log lines rather than for the user.
 */
#include "dvdvideo/dvd_error.h"

namespace lumivale {

const char* DvdErrorName(EDvdError code) {
    switch (code) {
        case EDvdError::kNone: return "no error";
        case EDvdError::kCannotCreate: return "cannot create";
        case EDvdError::kCannotWrite: return "cannot write";
        case EDvdError::kTitleSetRange: return "title set out of range";
        case EDvdError::kVideoOpenFailed: return "video source not opened";
        case EDvdError::kAudioOpenFailed: return "audio source not opened";
        case EDvdError::kPadding: return "padding";
        case EDvdError::kCancelled: return "cancelled";
        case EDvdError::kNoVideo: return "no video";
        case EDvdError::kTooManyVobus: return "too many VOBUs";
        case EDvdError::kNoTitleSet: return "no title set";
        case EDvdError::kDamagedTitleSet: return "damaged title set";
    }
    // Reached only by a value outside the listed codes, such as one cast from an int, since every
    // enumerator returns above.
    return "?";
}

}  // namespace lumivale
