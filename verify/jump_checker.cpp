/*
 * Walks every program chain of VIDEO_TS.IFO and of each parsed title set and checks that each
 * navigation command's target exists, counting titles, chapters, menus, chains, programs and cells
 * from the parsed navigation. Check keeps the navigation and the finding list in members, then
 * calls CheckChain once per chain. It passes a Domain naming the file, the title set (0 for
 * VIDEO_TS.IFO), the chain list that links can reach, and the chain. CheckChain hands each command
 * to Unreachable, which returns an empty string for a target that exists and a reason otherwise.
 */
#include "verify/jump_checker.h"

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

constexpr size_t kCommandSize = PGC_COMMAND_TBL::COMMAND_SIZE;

// Menu ids as kept in the low four bits of a menu chain's category byte; an id with no case of its
// own reads as plain "menu".
const char* MenuName(int menu) {
    switch (menu) {
        case PGCI_UT::kMenuTitle: return "title menu";
        case PGCI_UT::kMenuRoot: return "root menu";
        case 4: return "subpicture menu";
        case 5: return "audio menu";
        case 6: return "angle menu";
        case 7: return "chapter menu";
        default: return "menu";
    }
}

// Count(1, "title") gives "1 title"; Count(0, "title") gives "0 titles".
std::string Count(size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

std::string CJumpChecker::MenuMissing(int titleSet, int menu) const {
    if (titleSet == 0) {
        for (const IfoProgramChain& m : nav_->vmg.menus) {
            // The top byte of category holds the entry flag and, in its low four bits, the menu
            // id. A menu counts as present only when an entry chain carries that id.
            const unsigned kind = m.category >> 24;
            if ((kind & PGCI_UT::kEntry) && int(kind & 0x0F) == menu) return {};
        }
        return std::string("the ") + MenuName(menu) + " of VIDEO_TS.IFO, which the disc does not have";
    }
    // Title set n is titleSets[n - 1]; a number past the list, or a set that was not parsed, gives
    // the missing-title-set text.
    if (titleSet > int(nav_->titleSets.size()) || !nav_->titleSets[size_t(titleSet - 1)].parsed)
        return "a menu of title set " + std::to_string(titleSet) + ", which is missing";
    for (const IfoProgramChain& m : nav_->titleSets[size_t(titleSet - 1)].ifo.menus) {
        const unsigned kind = m.category >> 24;
        if ((kind & PGCI_UT::kEntry) && int(kind & 0x0F) == menu) return {};
    }
    return std::string("the ") + MenuName(menu) + " of title set " + std::to_string(titleSet) +
           ", which it does not have";
}

std::string CJumpChecker::Unreachable(const Domain& d, const uint8_t* c) const {
    // The top three bits give the command group, and group 1 is the only one checked.
    const int type = c[0] >> 5;
    if (type != 1) return {};  // only jump and link commands leave the chain
    const int op = c[1] & 0x0F;
    const size_t titles = nav_->vmg.titles.size();
    const TitleSetNavigation* ts =
        d.titleSet > 0 && d.titleSet <= int(nav_->titleSets.size()) ? &nav_->titleSets[size_t(d.titleSet - 1)] : nullptr;
    // Bit 0x10 of the first byte separates jumps and calls from links; the low four bits of the
    // second byte then pick the operation.
    if (c[0] & 0x10) {  // jumps and calls
        switch (op) {
            case 2: {  // JumpTT
                const int tt = c[5] & 0x7F;
                if (tt >= 1 && size_t(tt) <= titles) return {};
                return "jumps to title " + std::to_string(tt) + ", but the disc has " + Count(titles, "title");
            }
            case 3:    // JumpVTS_TT
            case 5: {  // JumpVTS_PTT
                const int tt = c[5] & 0x7F;
                // Without a current title set, as in VIDEO_TS.IFO, nothing is checked.
                if (!ts) return {};
                const size_t have = ts->ifo.chapters.size();
                if (tt < 1 || size_t(tt) > have)
                    return "jumps to title " + std::to_string(tt) + " of title set " + std::to_string(d.titleSet) +
                           ", which has " + Count(have, "title");
                // The chapter number is the low 10 bits of bytes 2 and 3. Title tt is already
                // known valid here, so chapters[tt - 1] is in range.
                const int ptt = int(GetBE16(c, 2) & 0x3FF);
                const size_t chapters = ts->ifo.chapters[size_t(tt - 1)].size();
                if (op == 5 && (ptt < 1 || size_t(ptt) > chapters))
                    return "jumps to chapter " + std::to_string(ptt) + " of title " + std::to_string(tt) +
                           ", which has " + Count(chapters, "chapter");
                return {};
            }
            case 6:    // JumpSS
            case 8: {  // CallSS
                // The top two bits of byte 5 choose the target. 0 is the first-play chain and 1 a
                // VIDEO_TS.IFO menu. 2 is a title set menu: for JumpSS the set named in byte 4,
                // for CallSS the current one. 3 is a VIDEO_TS.IFO menu chain by number.
                const int mode = c[5] >> 6;
                // A first-play chain at file offset 0 is treated as absent, as in Check.
                if (mode == 0)
                    return nav_->vmg.firstPlay.fileOffset == 0 ? "jumps to the first-play chain, which is missing"
                                                               : std::string();
                if (mode == 1) return MenuMissing(0, c[5] & 0x0F);
                if (mode == 2) return MenuMissing(op == 6 ? c[4] : d.titleSet, c[5] & 0x0F);
                const size_t pgcn = GetBE16(c, 2) & 0x7FFF;
                if (pgcn >= 1 && pgcn <= nav_->vmg.menus.size()) return {};
                return "jumps to menu chain " + std::to_string(pgcn) + " of VIDEO_TS.IFO, which has " +
                       Count(nav_->vmg.menus.size(), "menu chain");
            }
            default: return {};
        }
    }
    const size_t chains = d.chains ? d.chains->size() : 0;
    switch (op) {  // links within the domain
        case 4: {  // LinkPGCN
            const size_t pgcn = GetBE16(c, 6) & 0x7FFF;
            // Without a chain list, as for the first-play chain, any number passes.
            if (!d.chains || (pgcn >= 1 && pgcn <= chains)) return {};
            return "links to program chain " + std::to_string(pgcn) + " of " + Count(chains, "chain");
        }
        case 5: {  // LinkPTTN
            const size_t ptt = GetBE16(c, 6) & 0x3FF;
            if (!ts || ts->ifo.chapters.empty()) return {};
            // The chapter number is counted against the title set's first title only.
            const size_t chapters = ts->ifo.chapters.front().size();
            if (ptt >= 1 && ptt <= chapters) return {};
            return "links to chapter " + std::to_string(ptt) + " of " + Count(chapters, "chapter");
        }
        case 6: {  // LinkPGN
            const int pgn = c[7] & 0x7F;
            // Programs and cells are checked against the chain that holds the command.
            if (pgn >= 1 && pgn <= d.chain->programs) return {};
            return "links to program " + std::to_string(pgn) + " of " + Count(size_t(d.chain->programs), "program");
        }
        case 7: {  // LinkCN
            const size_t cn = c[7];
            if (cn >= 1 && cn <= d.chain->cells.size()) return {};
            return "links to cell " + std::to_string(cn) + " of " + Count(d.chain->cells.size(), "cell");
        }
        default: return {};
    }
}

void CJumpChecker::CheckChain(const Domain& d) {
    const IfoProgramChain& chain = *d.chain;
    // Pre, post and cell commands lie in one table in that order, so each list's first index is
    // the number of commands before it. With 2 pre and 1 post commands, cell command 1 is entry 3,
    // and its finding sits at commandsFileOffset + 3 × kCommandSize.
    const size_t pre = chain.preCommands.size() / kCommandSize;
    const size_t post = chain.postCommands.size() / kCommandSize;
    struct List {
        const std::vector<uint8_t>* bytes;
        const char* kind;
        size_t first;  // index of its first command in the table
    } lists[] = {{&chain.preCommands, "pre", 0}, {&chain.postCommands, "post", pre}, {&chain.cellCommands, "cell", pre + post}};
    for (const List& l : lists)
        for (size_t i = 0; i < l.bytes->size() / kCommandSize; ++i) {
            const std::string why = Unreachable(d, l.bytes->data() + i * kCommandSize);
            if (why.empty()) continue;
            findings_->Add(EVerifyCheck::kJumps, d.file, EVerifyPlace::kByte,
                           chain.commandsFileOffset + (l.first + i) * kCommandSize,
                           d.chainName + ", " + l.kind + " command " + std::to_string(i + 1) + ": " + why,
                           "a player ignores the command or stops; the disc may not start or not go on");
        }
    const size_t cellCommands = chain.cellCommands.size() / kCommandSize;
    // A cell command number of 0 always passes; only a number above the chain's cell command count
    // is flagged.
    for (size_t c = 0; c < chain.cells.size(); ++c)
        if (chain.cells[c].commandNr > cellCommands)
            findings_->Add(EVerifyCheck::kJumps, d.file, EVerifyPlace::kByte, chain.fileOffset,
                           d.chainName + ": cell " + std::to_string(c + 1) + " runs cell command " +
                               std::to_string(chain.cells[c].commandNr) + " of " + Count(cellCommands, "command"),
                           "players run garbage as a command at the end of the cell");
    if (!d.chains) return;
    const struct {
        uint16_t pgcn;
        const char* name;
    } links[] = {{chain.nextPgc, "next"}, {chain.prevPgc, "previous"}, {chain.goUpPgc, "go-up"}};
    // A link of 0 passes; only a number past the chain list is reported.
    for (const auto& link : links)
        if (link.pgcn > d.chains->size())
            findings_->Add(EVerifyCheck::kJumps, d.file, EVerifyPlace::kByte, chain.fileOffset,
                           d.chainName + ": its " + link.name + " chain is " + std::to_string(link.pgcn) + " of " +
                               Count(d.chains->size(), "chain"),
                           "the remote's next, previous or return key leads nowhere");
}

void CJumpChecker::Check(const DiscNavigation& nav, CFindingList& findings) {
    nav_ = &nav;
    findings_ = &findings;
    // Chains of VIDEO_TS.IFO belong to title set 0. The first-play chain gets no chain list, so
    // its links are not counted against one.
    if (nav.vmgParsed) {
        if (nav.vmg.firstPlay.fileOffset != 0)
            CheckChain({"VIDEO_TS.IFO", "first-play chain", 0, nullptr, &nav.vmg.firstPlay});
        for (size_t m = 0; m < nav.vmg.menus.size(); ++m)
            CheckChain({"VIDEO_TS.IFO", "menu chain " + std::to_string(m + 1), 0, &nav.vmg.menus, &nav.vmg.menus[m]});
        if (!nav.vmg.menuProblem.empty())
            findings.Add(EVerifyCheck::kJumps, "VIDEO_TS.IFO", EVerifyPlace::kFile, 0, nav.vmg.menuProblem,
                         "players cannot show the disc's menus or go on after a title");
    }
    for (const TitleSetNavigation& ts : nav.titleSets) {
        // Title sets that were not parsed contribute no chains here.
        if (!ts.parsed) continue;
        for (size_t p = 0; p < ts.ifo.programChains.size(); ++p)
            CheckChain({ts.ifoName, "program chain " + std::to_string(p + 1), ts.number, &ts.ifo.programChains,
                        &ts.ifo.programChains[p]});
        for (size_t m = 0; m < ts.ifo.menus.size(); ++m)
            CheckChain({ts.ifoName, "menu chain " + std::to_string(m + 1), ts.number, &ts.ifo.menus, &ts.ifo.menus[m]});
        if (!ts.ifo.menuProblem.empty())
            findings.Add(EVerifyCheck::kJumps, ts.ifoName, EVerifyPlace::kFile, 0, ts.ifo.menuProblem,
                         "players cannot show the title set's menus");
    }
}

}  // namespace lumivale
