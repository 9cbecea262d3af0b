/*
 * Walks the scan's navigation packs in sector order and compares each pack's DSI and PCI fields
 * with what the scan itself saw: its own sector, the sector of the next pack, its neighbours' cell
 * and VOB ids, and its pack clock. Each pack is judged only against itself, its immediate
 * neighbours in the list, and, for search pointers, any other pack found by binary search. This
 * relies on `navPacks` being sorted by sector. Every mismatch becomes one finding placed at the
 * pack's sector within the part file that holds it, so one pack can produce several findings.
 */
#include "verify/nav_pack_checker.h"

#include <algorithm>
#include <cstdio>

#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

constexpr uint32_t kDistance = 0x3FFFFFFF;  // the pointer's sector distance bits
constexpr uint32_t kOneSecond = 90000;

// Turns 90 kHz ticks into seconds with three decimals, e.g. 45000 gives "0.500 s".
std::string Seconds(uint32_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", ticks / 90000.0);
    return text;
}

// Two packs are in the same cell only when both the VOB id and the cell id match, since cell ids
// repeat across VOBs.
bool SameCell(const NavPackFacts& a, const NavPackFacts& b) { return a.vobId == b.vobId && a.cellId == b.cellId; }

}  // namespace

void CNavPackChecker::Check(const VobSetScan& scan, CFindingList& findings) {
    const std::vector<NavPackFacts>& navs = scan.navPacks;
    for (size_t i = 0; i < navs.size(); ++i) {
        const NavPackFacts& n = navs[i];
        // Neighbours are taken from the list, so a missing pack in the scan makes the adjacent
        // packs look like neighbours.
        const NavPackFacts* next = i + 1 < navs.size() ? &navs[i + 1] : nullptr;
        const NavPackFacts* prev = i > 0 ? &navs[i - 1] : nullptr;
        uint32_t inPart = 0;
        // PartOf also sets inPart to the sector within that part file, so findings name the file
        // and the sector inside it rather than the title-wide sector.
        const std::string& file = scan.PartOf(n.sector, inPart).name;
        auto add = [&](const std::string& problem, const std::string& effect) {
            findings.Add(EVerifyCheck::kNavPacks, file, EVerifyPlace::kSector, inPart, problem, effect);
        };

        // Both the PCI and the DSI copies of the pack's address must equal its real sector; the
        // message shows the PCI one when it is wrong, otherwise the DSI one.
        if (n.pciLbn != n.sector || n.dsiLbn != n.sector)
            add("its NV_PCK_LBN gives sector " + std::to_string(n.pciLbn != n.sector ? n.pciLbn : n.dsiLbn) +
                    ", the pack is sector " + std::to_string(n.sector) + " of the title's VOBs",
                "players that compute addresses from it seek to the wrong place");
        // The last VOBU runs to the end of the scanned VOBs.
        const uint32_t end = next ? next->sector : scan.sectors;
        // VOBU_EA counts sectors after the pack itself, e.g. a pack at 100 with the next at 140
        // must say 39.
        if (n.vobuEa != end - n.sector - 1)
            add("VOBU_EA says the VOBU ends " + std::to_string(n.vobuEa) + " sectors on, it ends " +
                    std::to_string(end - n.sector - 1) + " sectors on",
                "players stop reading the VOBU too early or read into the next one: picture or sound glitches");

        // Cell boundaries come from the neighbours: a VOBU is last in its cell when there is no
        // next pack or the next belongs to another cell.
        const bool lastOfCell = !next || !SameCell(n, *next);
        const bool firstOfCell = !prev || !SameCell(n, *prev);
        // The end-of-cell marker is only valid on the cell's last VOBU.
        if (n.nextVobu == kSriEndOfCell) {
            if (!lastOfCell)
                add("the next-VOBU pointer says the cell ends here, but the cell goes on " +
                        std::to_string(next->sector - n.sector) + " sectors on",
                    "players end the cell early: the rest of the chapter is skipped");
        } else if (!next) {
            add("the next-VOBU pointer says +" + std::to_string(n.nextVobu & kDistance) +
                    " sectors, but this is the last VOBU",
                "players read past the end of the video and stop with an error");
        } else if ((n.nextVobu & kDistance) != next->sector - n.sector) {
            add("the next-VOBU pointer says +" + std::to_string(n.nextVobu & kDistance) +
                    " sectors, the next VOBU is +" + std::to_string(next->sector - n.sector),
                "players going on from this VOBU (or fast-forwarding) land inside another one: garbage, a jump "
                "or a stop");
        }
        // Same rules as the next pointer, mirrored: the start-of-cell marker only on the first
        // VOBU, and a distance equal to the gap back to the previous pack.
        if (n.prevVobu == kSriEndOfCell) {
            if (!firstOfCell)
                add("the previous-VOBU pointer says the cell starts here, but the VOBU before is in the same cell",
                    "rewinding stops here instead of going back through the chapter");
        } else if (!prev) {
            add("the previous-VOBU pointer says -" + std::to_string(n.prevVobu & kDistance) +
                    " sectors, but this is the first VOBU",
                "rewinding reads before the start of the video");
        } else if ((n.prevVobu & kDistance) != n.sector - prev->sector) {
            add("the previous-VOBU pointer says -" + std::to_string(n.prevVobu & kDistance) +
                    " sectors, the VOBU before is -" + std::to_string(n.sector - prev->sector),
                "rewinding lands inside another VOBU: garbage, a jump or a stop");
        }

        // Reference-picture ends must never decrease and never pass VOBU_EA. A zero entry is
        // skipped and does not reset the running end. After the first bad entry the loop stops, so
        // each pack gets at most one reference finding.
        uint32_t previousEnd = 0;
        for (size_t k = 0; k < n.referenceEnds.size(); ++k) {
            const uint32_t ea = n.referenceEnds[k];
            if (ea == 0) continue;
            if (ea > n.vobuEa || ea < previousEnd) {
                add("its reference picture " + std::to_string(k + 1) + " ends " + std::to_string(ea) +
                        " sectors on (VOBU_" + std::to_string(k + 1) + (k == 0 ? "ST" : k == 1 ? "ND" : "RD") +
                        "REF_EA), " + (ea > n.vobuEa ? "past the VOBU's end" : "before the one before it"),
                    "fast forward and rewind, which decode only these pictures, show broken pictures");
                break;
            }
            previousEnd = ea;
        }
        // Fast forward and rewind step through the search pointers: each
        // must land on a VOBU start of the same cell.
        for (int way = 0; way < 2; ++way) {
            // The forward pointers are checked on pass 0 and the backward pointers on pass 1; each
            // pass stops at its first bad pointer.
            const auto& pointers = way == 0 ? n.forward : n.backward;
            for (size_t k = 0; k < pointers.size(); ++k) {
                const uint32_t v = pointers[k];
                // End-of-cell markers and zero distances point nowhere and are not checked.
                if (v == kSriEndOfCell || (v & kDistance) == 0) continue;
                // Computed in signed 64 bits so a backward distance larger than the pack's sector
                // gives a negative target, which then matches no pack, instead of wrapping.
                const int64_t target = int64_t(n.sector) + (way == 0 ? 1 : -1) * int64_t(v & kDistance);
                const auto it = std::lower_bound(navs.begin(), navs.end(), target,
                                                 [](const NavPackFacts& f, int64_t s) { return int64_t(f.sector) < s; });
                // The target must be exactly a pack's sector, not just lie between two packs, and
                // that pack must be in this VOBU's cell.
                if (it != navs.end() && int64_t(it->sector) == target && SameCell(*it, n)) continue;
                add(std::string(way == 0 ? "its forward" : "its backward") + " search pointer " +
                        std::to_string(k + 1) + " (" + (way == 0 ? "FWDA" : "BWDA") + ") points " +
                        (way == 0 ? "+" : "-") + std::to_string(v & kDistance) + " sectors, where no VOBU of its " +
                        "cell starts",
                    std::string(way == 0 ? "fast forward" : "rewind") + " lands inside a VOBU: garbage, a jump or a stop");
                break;
            }
        }
        // The pack clock reference is divided by 300 and the remainder dropped, which turns the 27
        // MHz MPEG-2 reference into 90 kHz units that must equal NV_PCK_SCR.
        if (n.dsiScr != uint32_t(n.packScr / 300))
            add("NV_PCK_SCR says " + std::to_string(n.dsiScr) + ", the pack's clock reference is " +
                    std::to_string(uint32_t(n.packScr / 300)),
                "players that time the VOBU by it start its decoding at the wrong moment");
        // Times are 90 kHz ticks, e.g. a start of 0 and an end of 91000 lasts 1.011 s and exceeds
        // the one-second limit.
        if (n.endPtm <= n.startPtm)
            add("the VOBU ends (" + Seconds(n.endPtm) + ") before it starts (" + Seconds(n.startPtm) + ")",
                "players misjudge where they are: search, time display and seamless play go wrong");
        else if (n.endPtm - n.startPtm > kOneSecond)
            add("the VOBU lasts " + Seconds(n.endPtm - n.startPtm) + ", more than one second",
                "players' fast forward, rewind and time search skip or stall; some refuse the VOBU");
        // Continuity is only required inside one VOB, since times may restart in the next VOB.
        if (next && next->vobId == n.vobId && next->startPtm != n.endPtm)
            add("the VOBU ends at " + Seconds(n.endPtm) + " but the next one starts at " + Seconds(next->startPtm),
                next->startPtm > n.endPtm ? "players show a gap: the picture freezes or goes blank"
                                          : "players see overlapping times: a jump or a repeated moment");
        // The VOB's start and end times must be the same in every pack of that VOB, so each pack
        // is compared with the one before it.
        if (prev && prev->vobId == n.vobId && (prev->vobStartPtm != n.vobStartPtm || prev->vobEndPtm != n.vobEndPtm))
            add("its VOB_V_S_PTM/VOB_V_E_PTM differ from the VOBU before in the same VOB",
                "players misjudge the VOB's length: seamless play and the time display go wrong");
        // The VOB's time range is half-open: a VOBU may start at VOB_V_S_PTM but not at
        // VOB_V_E_PTM.
        if (n.startPtm < n.vobStartPtm || n.startPtm >= n.vobEndPtm)
            add("the VOBU starts at " + Seconds(n.startPtm) + ", outside its VOB's video (" +
                    Seconds(n.vobStartPtm) + " to " + Seconds(n.vobEndPtm) + ")",
                "players misjudge the VOB's length: seamless play and the time display go wrong");
    }
}

}  // namespace lumivale
