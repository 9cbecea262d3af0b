/*
 * Compares a title set's IFO tables with the navigation packs found by a VOB scan, and adds a
 * finding at the IFO byte of each entry that disagrees. Check makes three passes over one sorted
 * list of navigation packs. It compares VTS_VOBU_ADMAP with each VOBU start, VTS_C_ADT with runs
 * of packs that share a VOB and cell id, and each program chain's cell playback entries with VOBU
 * boundaries. VobuAt and VobuEnd convert between sectors and VOBU indices for these passes.
 */
#include "verify/cell_table_checker.h"

#include <algorithm>

#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

// The index of the navigation pack at `sector`, or -1.
long VobuAt(const std::vector<NavPackFacts>& navs, uint32_t sector) {
    // This is a binary search, so navs must be sorted by sector, and only an exact VOBU start
    // matches.
    const auto it = std::lower_bound(navs.begin(), navs.end(), sector,
                                     [](const NavPackFacts& n, uint32_t s) { return n.sector < s; });
    return it != navs.end() && it->sector == sector ? long(it - navs.begin()) : -1;
}

// The last sector of VOBU `i`.
uint32_t VobuEnd(const VobSetScan& scan, size_t i) {
    // A VOBU runs to the sector before the next navigation pack, and the last one runs to the
    // scan's end. With packs at 0 and 120 in 300 sectors, VOBU 0 ends at 119 and VOBU 1 at 299.
    return (i + 1 < scan.navPacks.size() ? scan.navPacks[i + 1].sector : scan.sectors) - 1;
}

std::string Ids(uint16_t vob, uint8_t cell) { return "VOB " + std::to_string(vob) + " cell " + std::to_string(cell); }

}  // namespace

void CCellTableChecker::Check(const TitleSetNavigation& ts, const VobSetScan& scan, CFindingList& findings) {
    const IfoTitleSet& vts = ts.ifo;
    const std::vector<NavPackFacts>& navs = scan.navPacks;
    auto add = [&](uint64_t at, const std::string& problem, const std::string& effect) {
        findings.Add(EVerifyCheck::kCells, ts.ifoName, EVerifyPlace::kByte, at, problem, effect);
    };

    // VTS_VOBU_ADMAP: every VOBU, in order.
    if (vts.vobuStarts.size() != navs.size())
        add(vts.vobuStartsFileOffset,
            "VTS_VOBU_ADMAP lists " + std::to_string(vts.vobuStarts.size()) + " VOBUs, the VOBs hold " +
                std::to_string(navs.size()),
            "players searching by VOBU land in the wrong place or find no VOBU");
    // The count mismatch is reported once. After that, entries are compared pairwise up to the
    // shorter list, 4 bytes per entry.
    for (size_t i = 0; i < std::min(vts.vobuStarts.size(), navs.size()); ++i)
        if (vts.vobuStarts[i] != navs[i].sector)
            add(vts.vobuStartsFileOffset + 4 * i,
                "VTS_VOBU_ADMAP entry " + std::to_string(i + 1) + " gives sector " +
                    std::to_string(vts.vobuStarts[i]) + ", VOBU " + std::to_string(i + 1) + " starts at sector " +
                    std::to_string(navs[i].sector),
                "players searching by VOBU land inside one: garbage, a jump or a stop");

    // The cells as the navigation packs make them: runs of one VOB and cell id.
    struct Run {
        uint16_t vob;
        uint8_t cell;
        uint32_t first, last;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < navs.size(); ++i) {
        // A run ends whenever the VOB or cell id changes between consecutive packs. A cell id that
        // reappears after another one forms a second run.
        if (runs.empty() || runs.back().vob != navs[i].vobId || runs.back().cell != navs[i].cellId)
            runs.push_back({navs[i].vobId, navs[i].cellId, navs[i].sector, 0});
        // Updated for every pack, so last always sits on the end of the run's latest VOBU.
        runs.back().last = VobuEnd(scan, i);
    }
    std::vector<bool> listed(runs.size(), false);
    for (size_t k = 0; k < vts.cellAddresses.size(); ++k) {
        const IfoCellAddress& a = vts.cellAddresses[k];
        // find_if matches the first run with that id, so a later run with the same id stays
        // unlisted.
        const uint64_t at = vts.cellAddressesFileOffset + k * C_ADT::ENTRY_SIZE;
        const auto run = std::find_if(runs.begin(), runs.end(),
                                      [&](const Run& r) { return r.vob == a.vobId && r.cell == a.cellId; });
        if (run == runs.end()) {
            add(at, "VTS_C_ADT entry " + std::to_string(k + 1) + " names " + Ids(a.vobId, a.cellId) +
                        ", which no navigation pack carries",
                "players find no video for that cell: a blank screen or a stop");
            continue;
        }
        listed[size_t(run - runs.begin())] = true;
        if (a.firstSector != run->first || a.lastSector != run->last)
            add(at, "VTS_C_ADT entry " + std::to_string(k + 1) + " (" + Ids(a.vobId, a.cellId) + ") gives sectors " +
                        std::to_string(a.firstSector) + " to " + std::to_string(a.lastSector) +
                        ", the cell's VOBUs span " + std::to_string(run->first) + " to " + std::to_string(run->last),
                "players start or end the cell at the wrong sector: garbage, a skipped moment or a stop");
    }
    // An empty VTS_C_ADT yields no missing-entry findings. A non-empty one must cover every run.
    if (!vts.cellAddresses.empty())
        for (size_t r = 0; r < runs.size(); ++r)
            if (!listed[r])
                add(vts.cellAddressesFileOffset,
                    "VTS_C_ADT has no entry for " + Ids(runs[r].vob, runs[r].cell) + " (sectors " +
                        std::to_string(runs[r].first) + " to " + std::to_string(runs[r].last) + ")",
                    "players cannot find that cell's video by its address");

    // Each chain's cells on VOBU boundaries of the cell they name.
    for (size_t p = 0; p < vts.programChains.size(); ++p) {
        const IfoProgramChain& chain = vts.programChains[p];
        // The cell playback table's offset is read from the chain's own bytes in the IFO, so each
        // finding points at its entry.
        const size_t table = chain.fileOffset + Get(ts.bytes.data() + chain.fileOffset, PGC::CELL_PLAYBACK_OFFSET);
        for (size_t c = 0; c < chain.cells.size(); ++c) {
            const IfoCell& cell = chain.cells[c];
            const uint64_t at = table + c * CELL_PLAYBACK::SIZE;
            const std::string which = "program chain " + std::to_string(p + 1) + " cell " + std::to_string(c + 1);
            const char* effect = "players start or end the chapter at the wrong sector: garbage, a skip or a stop";
            // A cell ending past the scan gets only this finding; its VOBU lookups would be
            // meaningless.
            if (cell.lastSector >= scan.sectors) {
                add(at, which + " ends at sector " + std::to_string(cell.lastSector) + ", past the end of the VOBs (" +
                            std::to_string(scan.sectors) + " sectors)",
                    "playback stops where the video runs out");
                continue;
            }
            // Both the first sector and the last VOBU start must land exactly on a navigation
            // pack.
            const long first = VobuAt(navs, cell.firstSector);
            const long lastStart = VobuAt(navs, cell.lastVobuStartSector);
            if (first < 0) {
                add(at, which + " starts at sector " + std::to_string(cell.firstSector) + ", which is no VOBU start",
                    effect);
                continue;
            }
            if (lastStart < 0) {
                add(at, which + ": its last VOBU start, sector " + std::to_string(cell.lastVobuStartSector) +
                            ", is no VOBU start",
                    effect);
                continue;
            }
            // The cell must end on the last sector of the VOBU that starts at its last VOBU start.
            if (cell.lastSector != VobuEnd(scan, size_t(lastStart)))
                add(at, which + " ends at sector " + std::to_string(cell.lastSector) + ", its last VOBU ends at " +
                            std::to_string(VobuEnd(scan, size_t(lastStart))),
                    effect);
            const NavPackFacts& n = navs[size_t(first)];
            // A vobId of 0 skips this test. Otherwise the cell's first navigation pack must carry
            // the cell's VOB and cell id.
            if (cell.vobId != 0 && (n.vobId != cell.vobId || n.cellId != cell.cellId))
                add(at, which + " is " + Ids(cell.vobId, cell.cellId) + " but its first navigation pack says " +
                            Ids(n.vobId, n.cellId),
                    "players lose track of the cell: chapter display, search and skipping go wrong");
        }
    }
}

}  // namespace lumivale
