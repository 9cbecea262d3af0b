#pragma once
// CJumpChecker follows every navigation command a player runs (the
// first-play chain, the menu chains of VIDEO_TS.IFO, each title set's title
// and menu chains: pre, post and cell commands, and the chains' next,
// previous and go-up links) and checks that each jump, call and link reaches
// a title, chapter, menu, program chain, program or cell that exists.

#include <string>
#include <vector>

#include "verify/disc_navigation.h"
#include "verify/finding_list.h"

namespace lumivale {

class CJumpChecker {
public:
    void Check(const DiscNavigation& nav, CFindingList& findings);

private:
    // Where the commands run: the first-play chain, a VMG menu chain, or a
    // title or menu chain of title set `titleSet`.
    struct Domain {
        std::string file;
        std::string chainName;
        int titleSet = 0;  // 0 in VIDEO_TS.IFO
        const std::vector<IfoProgramChain>* chains = nullptr;  // the chains links count in
        const IfoProgramChain* chain = nullptr;
    };
    void CheckChain(const Domain& d);
    // The reason the command fails, or empty when it reaches something that exists.
    std::string Unreachable(const Domain& d, const uint8_t* command) const;
    std::string MenuMissing(int titleSet, int menu) const;

    const DiscNavigation* nav_ = nullptr;
    CFindingList* findings_ = nullptr;
};

}  // namespace lumivale
