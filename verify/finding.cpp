/*
 * Turns findings into text: the short name a script sees for each check, and the single line a
 * user reads for each finding.
 */
#include "verify/finding.h"

#include "core/ui_text.h"

namespace lumivale {

// Each enumerator has a case. "?" comes back only for a value outside the enum, such as one cast
// from an integer.
const char* VerifyCheckName(EVerifyCheck check) {
    switch (check) {
        case EVerifyCheck::kBackup: return "backup";
        case EVerifyCheck::kTables: return "tables";
        case EVerifyCheck::kCounts: return "counts";
        case EVerifyCheck::kJumps: return "jumps";
        case EVerifyCheck::kCells: return "cells";
        case EVerifyCheck::kNavPacks: return "nav-pack";
        case EVerifyCheck::kPacks: return "packs";
        case EVerifyCheck::kTimeMap: return "time-map";
        case EVerifyCheck::kVobFiles: return "vob-files";
        case EVerifyCheck::kStreams: return "streams";
        case EVerifyCheck::kAudioTiming: return "audio-timing";
        case EVerifyCheck::kImage: return "image";
    }
    return "?";
}

// Only kSector and kByte add a place after the file name; kFile gives e.g. "VIDEO_TS.IFO [tables]:
// ...". The problem and the effect each get a period appended, so neither should end in one. `at`
// is passed as unsigned long long to match the localized formats.
std::string FindingLine(const VerifyFinding& f) {
    std::string place;
    if (f.place == EVerifyPlace::kSector) place = ", " + FormatText(text::kVerifySector, (unsigned long long)f.at);
    if (f.place == EVerifyPlace::kByte) place = ", " + FormatText(text::kVerifyByte, (unsigned long long)f.at);
    return f.file + place + " [" + VerifyCheckName(f.check) + "]: " + f.problem + ". " + GetText(text::kVerifyPlayer) +
           " " + f.effect + ".";
}

}  // namespace lumivale
