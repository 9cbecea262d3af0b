/*
 * Keeps at most kKeptPerFile findings for each pair of check and file while counting all of them.
 * Take hands the whole list out once and resets it.
 */
#include "verify/finding_list.h"

namespace lumivale {

void CFindingList::Add(EVerifyCheck check, const std::string& file, EVerifyPlace place, uint64_t at,
                       std::string problem, std::string effect) {
    // The count grows even for findings that are dropped, so the ninth and later of one check in
    // one file are only counted. Each file and each check has its own count.
    if (++counts_[{check, file}] > kKeptPerFile) return;
    findings_.push_back({check, file, place, at, std::move(problem), std::move(effect)});
}

int CFindingList::Count(EVerifyCheck check, const std::string& file) const {
    const auto it = counts_.find({check, file});
    return it == counts_.end() ? 0 : it->second;
}

std::vector<VerifyFinding> CFindingList::Take() {
    std::vector<VerifyFinding> out = std::move(findings_);
    for (const auto& [key, count] : counts_) {
        if (count <= kKeptPerFile) continue;
        // For example, 12 findings counted keeps 8 and adds "4 more ... findings like the ones
        // above". These lines come after all kept findings, in map order: by check, then by file
        // name.
        out.push_back({key.first, key.second, EVerifyPlace::kFile, 0,
                       std::to_string(count - kKeptPerFile) + " more " + VerifyCheckName(key.first) +
                           " findings like the ones above",
                       "as above"});
    }
    // The list is reset so the next run starts empty.
    findings_.clear();
    counts_.clear();
    return out;
}

}  // namespace lumivale
