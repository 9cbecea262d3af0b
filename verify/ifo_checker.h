#pragma once
// CIfoChecker reads VIDEO_TS.IFO and every VTS_nn_0.IFO of a DVD and checks
// what a player relies on before it plays anything: each BUP the same bytes
// as its IFO, each table inside its file and clear of the next, the sizes and
// sector addresses the IFOs give against the files, the VOB parts numbered
// without gaps and under 1 GiB, and the titles, chapters, program chains and
// cells of VIDEO_TS.IFO and the title sets agreeing with each other, and its
// copy of each title set's attributes the same as the title set's own.

#include "verify/disc_navigation.h"
#include "verify/dvd_file_access.h"
#include "verify/finding_list.h"

namespace lumivale {

class CIfoChecker {
public:
    // Fills `out` with what could be read; findings for everything wrong.
    void Check(CDvdFileAccess& files, CFindingList& findings, DiscNavigation& out);

private:
    void CheckBackup(CDvdFileAccess& files, const std::string& ifo, const std::vector<uint8_t>& bytes);
    void CheckTables(const std::string& name, const std::vector<uint8_t>& bytes, bool videoManager);
    void CheckTitleSetFiles(CDvdFileAccess& files, TitleSetNavigation& ts);
    void CheckTitleSetSizes(const TitleSetNavigation& ts);
    void CheckTitleSetCounts(const TitleSetNavigation& ts);
    void CheckVideoManager(CDvdFileAccess& files, const DiscNavigation& nav);
    void CheckTitleSetAttributes(const DiscNavigation& nav);

    CFindingList* findings_ = nullptr;
};

}  // namespace lumivale
