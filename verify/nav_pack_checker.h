#pragma once
// CNavPackChecker checks each navigation pack of a title set's VOBs against
// the VOBs themselves: its own address, where its VOBU ends and its reference
// pictures end, its pointers to the next and previous VOBU and its search
// pointers for fast forward and rewind, its clock reference, and its presentation
// times (increasing without gaps, no VOBU longer than one second, inside its
// VOB's times).

#include "verify/finding_list.h"
#include "verify/vob_set_scan.h"

namespace lumivale {

class CNavPackChecker {
public:
    void Check(const VobSetScan& scan, CFindingList& findings);
};

}  // namespace lumivale
