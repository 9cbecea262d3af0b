#pragma once
// CFindingList collects the findings of one run. A fault repeated in every
// pack of a VOB would bury the others, so each check keeps the first few of
// a file and counts the rest, which end the list as one line.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "verify/finding.h"

namespace lumivale {

class CFindingList {
public:
    static constexpr int kKeptPerFile = 8;

    void Add(EVerifyCheck check, const std::string& file, EVerifyPlace place, uint64_t at, std::string problem,
             std::string effect);
    // Findings so far of one check in one file, the ones left out included.
    int Count(EVerifyCheck check, const std::string& file) const;
    bool Empty() const { return findings_.empty(); }
    // The findings in the order found, then one for each run left out.
    std::vector<VerifyFinding> Take();

private:
    std::vector<VerifyFinding> findings_;
    std::map<std::pair<EVerifyCheck, std::string>, int> counts_;
};

}  // namespace lumivale
