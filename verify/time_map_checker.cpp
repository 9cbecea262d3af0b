/*
 * Checks each time map of a title set against the navigation packs found by the scan. Map m is
 * paired with program chain m, and every entry is resolved to a VOBU by binary search on the
 * sorted pack list. The entry's time is counted from the start time of the VOBU at the chain's
 * first cell. That time must fall inside the VOBU the entry points at. Findings are placed at the
 * entry's byte in the IFO.
 */
#include "verify/time_map_checker.h"

#include <algorithm>
#include <cstdio>

#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

// Masking drops the cell-change flag and keeps the sector.
constexpr uint32_t kEntrySector = 0x7FFFFFFF;  // the top bit marks a change of cell

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

}  // namespace

void CTimeMapChecker::Check(const TitleSetNavigation& ts, const VobSetScan& scan, CFindingList& findings) {
    const std::vector<NavPackFacts>& navs = scan.navPacks;
    const auto& maps = ts.ifo.timeMaps;
    // Maps and chains are paired by index; any extra on the longer side is ignored.
    for (size_t m = 0; m < maps.size() && m < ts.ifo.programChains.size(); ++m) {
        const IfoTimeMap& map = maps[m];
        const IfoProgramChain& chain = ts.ifo.programChains[m];
        auto add = [&](uint64_t at, const std::string& problem, const std::string& effect) {
            findings.Add(EVerifyCheck::kTimeMap, ts.ifoName, EVerifyPlace::kByte, at, problem, effect);
        };
        // Maps without entries and chains without cells have nothing to check.
        if (map.entries.empty() || chain.cells.empty()) continue;
        if (map.timeUnit == 0) {
            add(map.fileOffset, "time map " + std::to_string(m + 1) + " has entries but a time unit of 0",
                "time search (\"go to 0:10:00\") does not work");
            continue;
        }
        // Returns the pack starting exactly at the sector, or null when the sector lies inside a
        // VOBU or past the last pack.
        auto vobuAt = [&](uint32_t sector) {
            const auto it = std::lower_bound(navs.begin(), navs.end(), sector,
                                             [](const NavPackFacts& n, uint32_t s) { return n.sector < s; });
            return it != navs.end() && it->sector == sector ? &*it : nullptr;
        };
        const NavPackFacts* start = vobuAt(chain.cells.front().firstSector);
        if (!start) continue;  // the cell check names it
        for (size_t i = 0; i < map.entries.size(); ++i) {
            const uint32_t sector = map.entries[i] & kEntrySector;
            // Entry i stands for (i+1) time units. For example, with a unit of 10, entry 0 is 10
            // s, so t is the start time plus 900000 ticks.
            const uint64_t seconds = uint64_t(i + 1) * uint64_t(map.timeUnit);
            const uint64_t t = start->startPtm + seconds * 90000;
            // Entries are read in order, ENTRY_SIZE bytes apart, from the map's offset.
            const uint64_t at = map.fileOffset + i * VTS_TMAPTI::ENTRY_SIZE;
            const std::string which = "time map " + std::to_string(m + 1) + " entry " + std::to_string(i + 1) + " (" +
                                      std::to_string(seconds) + " s)";
            const NavPackFacts* n = vobuAt(sector);
            if (!n) {
                add(at, which + " points at sector " + std::to_string(sector) + ", which is no VOBU start",
                    "time search lands inside a VOBU: garbage, a jump to the wrong place or a stop");
                continue;
            }
            // The bounds are inclusive, so a time equal to the VOBU's end time still passes.
            if (t < n->startPtm || t > n->endPtm)
                add(at, which + " points at the VOBU playing from " + Seconds((double(n->startPtm) - start->startPtm) / 90000.0) +
                            " to " + Seconds((double(n->endPtm) - start->startPtm) / 90000.0),
                    "time search starts at the wrong moment");
        }
    }
}

}  // namespace lumivale
