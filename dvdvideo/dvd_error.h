#pragma once
// Why writing a DVD's files failed, as the multiplexer and the IFO writer
// report it: a code and what it names (a file, a title-set number), and the
// system's own reason where there is one. The front end words it for the
// user (authoring/messages.h), in the user's language.

#include <string>

namespace lumivale {

enum class EDvdError : int {
    kNone,
    kCannotCreate,     // detail: the file
    kCannotWrite,      // detail: the file
    kTitleSetRange,    // detail: the title-set number asked for
    kVideoOpenFailed,
    kAudioOpenFailed,
    kPadding,          // a pack could not be padded to its sector (an internal fault)
    kCancelled,
    kNoVideo,          // the source gave no picture
    kTooManyVobus,
    kNoTitleSet,       // detail: the folder
    kDamagedTitleSet,  // detail: the title set's IFO
};

struct CDvdError {
    EDvdError code = EDvdError::kNone;
    std::string detail;
    std::string reason;  // the system's reason (strerror), may be empty

    explicit operator bool() const { return code != EDvdError::kNone; }
};

// A short English name of the code, for the diagnostic log.
const char* DvdErrorName(EDvdError code);

}  // namespace lumivale
