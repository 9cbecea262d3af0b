#pragma once
// CCellTableChecker holds a title set's cell tables against the navigation
// packs found in its VOBs: each program chain's cells (C_PBI, C_POS) start
// and end on VOBU boundaries of the cell they name, VTS_C_ADT gives every
// cell its true sectors, and VTS_VOBU_ADMAP lists exactly the VOBUs there are.

#include "verify/disc_navigation.h"
#include "verify/finding_list.h"
#include "verify/vob_set_scan.h"

namespace lumivale {

class CCellTableChecker {
public:
    void Check(const TitleSetNavigation& ts, const VobSetScan& scan, CFindingList& findings);
};

}  // namespace lumivale
