#pragma once
// CStreamChecker holds a title set's stream attributes (VTSI_MAT) against
// the streams its packs carry: picture size, aspect and frame rate from the
// first sequence header; each audio stream's coding (MPEG, AC-3, LPCM or DTS
// by its stream or sub-stream id) and channel count; the subpicture streams.

#include "verify/disc_navigation.h"
#include "verify/finding_list.h"
#include "verify/vob_set_scan.h"

namespace lumivale {

class CStreamChecker {
public:
    void Check(const TitleSetNavigation& ts, const VobSetScan& scan, CFindingList& findings);
};

}  // namespace lumivale
