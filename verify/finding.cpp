#include "verify/finding.h"

namespace lumivale {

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
        case EVerifyCheck::kImage: return "image";
    }
    return "?";
}

}  // namespace lumivale
