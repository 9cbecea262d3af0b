#pragma once
// CImageChecker checks a disc image's two file systems against each other
// and against the layout players expect: both list every VIDEO_TS file at
// the same extent and length, the files lie back to back in the order
// VIDEO_TS.IFO, VOB, BUP, then each title set's IFO, menu VOB, title VOBs
// and BUP, and the image is as long as its volume descriptors say. It reads
// through a sector source only, so a recorded disc can be checked the same
// way.

#include <string>
#include <vector>

#include "discimage/sector_source.h"
#include "verify/disc_directory.h"
#include "verify/finding_list.h"

namespace lumivale {

class CImageChecker {
public:
    // Findings go to `findings` under `imageName`; the files the folder
    // checks should read (the UDF side when it lists VIDEO_TS, as players
    // read it, else the ISO 9660 side) to `files`. False, with `why`, when
    // neither side lists VIDEO_TS.
    bool Check(CSectorSource& source, const std::string& imageName, CFindingList& findings,
               std::vector<DiscFileRecord>& files, std::string& why);

    // Where a VIDEO_TS file belongs in the image: 0 VIDEO_TS.IFO, 1 its VOB,
    // 2 its BUP, then 12 per title set (IFO, menu VOB, VOB 1..9, BUP); -1 for
    // any other name.
    static int LayoutRank(const std::string& name);
};

}  // namespace lumivale
