#pragma once
// CTimeMapChecker checks the time maps of a title set (VTS_TMAPTI): each
// entry must be the sector of a VOBU start, and that VOBU must be the one
// playing at the time the entry stands for, counted from the start of its
// program chain.

#include "verify/disc_navigation.h"
#include "verify/finding_list.h"
#include "verify/vob_set_scan.h"

namespace lumivale {

class CTimeMapChecker {
public:
    void Check(const TitleSetNavigation& ts, const VobSetScan& scan, CFindingList& findings);
};

}  // namespace lumivale
