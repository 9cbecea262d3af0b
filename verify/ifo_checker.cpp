/*
 * CIfoChecker::Check reads VIDEO_TS.IFO, then each VTS_nn_0.IFO up to the highest number present.
 * It compares each IFO with its BUP, checks table pointers and sector counts against the file
 * sizes, and fills the DiscNavigation the later checks use. Every member reports through
 * findings_, which Check sets first, so the other members must only run from within Check. The
 * video manager's cross-checks run last because they need every title set's file sizes and parsed
 * chapters.
 */
#include "verify/ifo_checker.h"

#include <algorithm>
#include <cstdio>

#include "dvdvideo/ifo_layout.h"

namespace lumivale {

namespace {

constexpr uint64_t kSector = 2048;
constexpr uint64_t kMaxVobBytes = uint64_t(1) << 30;

// Rounds up: 2049 bytes give 2 sectors, 2048 give 1, and 0 gives 0.
uint64_t SectorsOf(uint64_t bytes) { return (bytes + kSector - 1) / kSector; }

// (1, 0, "IFO") gives "VTS_01_0.IFO" and (12, 3, "VOB") gives "VTS_12_3.VOB".
std::string TitleSetName(int number, int part, const char* ext) {
    char name[48];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", number, part, ext);
    return name;
}

// Replaces the last three characters, so "VTS_01_0.IFO" gives "VTS_01_0.BUP". Every caller passes
// an IFO name.
std::string BackupOf(const std::string& ifo) { return ifo.substr(0, ifo.size() - 3) + "BUP"; }

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

struct TableField {
    size_t field;
    const char* name;
    bool required;
    size_t lastByteAt;  // where the table keeps its last byte
};

}  // namespace

// At most one finding comes out of each call. The size is compared before any byte, so the byte
// comparison below only runs on two buffers of equal length.
void CIfoChecker::CheckBackup(CDvdFileAccess& files, const std::string& ifo, const std::vector<uint8_t>& bytes) {
    const std::string bup = BackupOf(ifo);
    std::vector<uint8_t> backup;
    const DvdFileEntry* entry = files.Find(bup);
    const char* effect = "a player that cannot read the IFO (a scratch, a bad sector) falls back on the backup "
                         "and finds other tables there";
    if (!entry) {
        findings_->Add(EVerifyCheck::kBackup, bup, EVerifyPlace::kFile, 0, "missing (the backup of " + ifo + ")",
                       "a player that cannot read the IFO has nothing to fall back on; many refuse the disc");
        return;
    }
    if (entry->bytes != bytes.size()) {
        findings_->Add(EVerifyCheck::kBackup, bup, EVerifyPlace::kFile, 0,
                       "is " + std::to_string(entry->bytes) + " bytes, " + ifo + " " + std::to_string(bytes.size()),
                       effect);
        return;
    }
    std::string unreadable;
    if (!files.ReadWhole(bup, kMaxIfoBytes, backup, unreadable)) {
        findings_->Add(EVerifyCheck::kBackup, bup, EVerifyPlace::kFile, 0, "cannot be read: " + unreadable,
                       "a player that cannot read the IFO has nothing to fall back on");
        return;
    }
    // `count` counts every differing byte from the first difference on. For example, differences
    // at 0x10 and 0x20 give 2 bytes, reported at byte 0x10.
    const auto diff = std::mismatch(bytes.begin(), bytes.end(), backup.begin());
    if (diff.first != bytes.end()) {
        const size_t at = size_t(diff.first - bytes.begin());
        size_t count = 0;
        for (size_t i = at; i < bytes.size(); ++i) count += bytes[i] != backup[i];
        findings_->Add(EVerifyCheck::kBackup, bup, EVerifyPlace::kByte, at,
                       "differs from " + ifo + " (" + std::to_string(count) + " bytes, the first at byte " + Hex(at) + ")",
                       effect);
    }
}

// Check calls this for VIDEO_TS.IFO only when the file holds at least one sector, and for a title
// set IFO only after it parsed.
void CIfoChecker::CheckTables(const std::string& name, const std::vector<uint8_t>& bytes, bool videoManager) {
    const uint8_t* mat = bytes.data();
    auto add = [&](EVerifyPlace place, uint64_t at, const std::string& problem, const std::string& effect) {
        findings_->Add(EVerifyCheck::kTables, name, place, at, problem, effect);
    };
    // This finding does not stop the checks that follow; the sector count used below is rounded
    // up.
    if (bytes.size() % kSector != 0)
        add(EVerifyPlace::kFile, 0, "is " + std::to_string(bytes.size()) + " bytes, not a whole number of sectors",
            "the sector addresses after it on the disc are off; players read the wrong data");
    const uint64_t sectors = SectorsOf(bytes.size());
    // The field holds the index of the last sector, so a 4096-byte IFO (2 sectors) must hold 1.
    const uint32_t lastSector = videoManager ? Get(mat, VMGI_MAT::VMGI_LAST_SECTOR) : Get(mat, VTSI_MAT::VTSI_LAST_SECTOR);
    if (uint64_t(lastSector) + 1 != sectors)
        add(EVerifyPlace::kByte, videoManager ? VMGI_MAT::VMGI_LAST_SECTOR : VTSI_MAT::VTSI_LAST_SECTOR,
            std::string(videoManager ? "VMGI_LAST_SECTOR" : "VTSI_LAST_SECTOR") + " gives " +
                std::to_string(uint64_t(lastSector) + 1) + " sectors, the file has " + std::to_string(sectors),
            "players take the VOBs to start elsewhere and read the wrong data");

    // `required` false means a zero pointer is allowed, as for a missing menu table.
    static const TableField kVmgTables[] = {
        {VMGI_MAT::TT_SRPT, "title search (TT_SRPT)", true, 4},
        {VMGI_MAT::VMGM_PGCI_UT, "menu (VMGM_PGCI_UT)", false, 4},
        {VMGI_MAT::VTS_ATRT, "title set attribute (VTS_ATRT)", true, 4},
    };
    static const TableField kVtsTables[] = {
        {VTSI_MAT::VTS_PTT_SRPT, "chapter (VTS_PTT_SRPT)", true, 4},
        {VTSI_MAT::VTS_PGCIT, "program chain (VTS_PGCIT)", true, 4},
        {VTSI_MAT::VTSM_PGCI_UT, "menu (VTSM_PGCI_UT)", false, 4},
        {VTSI_MAT::VTS_TMAPT, "time map (VTS_TMAPTI)", true, 4},
        {VTSI_MAT::VTS_C_ADT, "cell address (VTS_C_ADT)", true, 4},
        {VTSI_MAT::VTS_VOBU_ADMAP, "VOBU address map (VTS_VOBU_ADMAP)", true, 0},
    };
    struct Span {
        uint64_t start, end;
        const char* name;
    };
    std::vector<Span> spans;
    // Both arrays are copied into a temporary vector so the two branches have one type. Tables are
    // checked in the array's order.
    for (const TableField& t : videoManager ? std::vector<TableField>(std::begin(kVmgTables), std::end(kVmgTables))
                                            : std::vector<TableField>(std::begin(kVtsTables), std::end(kVtsTables))) {
        const uint64_t sector = GetBE32(mat, t.field);
        // A zero pointer means the table is absent, so it is kept out of the overlap check.
        if (sector == 0) {
            if (t.required)
                add(EVerifyPlace::kByte, t.field, std::string("has no ") + t.name + " table",
                    "players refuse the disc or cannot start its titles");
            continue;
        }
        const uint64_t start = sector * kSector;
        // The table must have at least 8 bytes inside the file before its end value is read. With
        // `lastByteAt` at most 4, that 4-byte read stays in bounds.
        if (start + 8 > bytes.size()) {
            add(EVerifyPlace::kByte, t.field,
                std::string("its ") + t.name + " table at sector " + std::to_string(sector) +
                    " lies outside the file (" + std::to_string(sectors) + " sectors)",
                "players read garbage for it and refuse the disc or crash");
            continue;
        }
        // For example, a table at sector 3 (byte 6144) whose end value is 0x7FF gives an end of
        // 8192, exclusive.
        const uint64_t end = start + GetBE32(mat, size_t(start + t.lastByteAt)) + 1;
        // A table that runs past the file still joins the spans, so its overlap with others is
        // checked too.
        if (end > bytes.size())
            add(EVerifyPlace::kByte, start,
                std::string("its ") + t.name + " table runs " + std::to_string(end - bytes.size()) +
                    " bytes past the end of the file",
                "players read garbage for the end of the table");
        spans.push_back({start, end, t.name});
    }
    // After sorting by start, only neighbours are compared. Ends are exclusive, so a table that
    // ends exactly where the next one starts is fine.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t k = 1; k < spans.size(); ++k)
        if (spans[k - 1].end > spans[k].start)
            add(EVerifyPlace::kByte, spans[k].start,
                std::string("its ") + spans[k - 1].name + " table runs into its " + spans[k].name + " table",
                "one of the two tables reads as garbage");
}

// Parts 1 to 9 are looked up, and the highest part present sets how many are expected. The first
// gap stops the loop, so titleVobs holds only the unbroken run from part 1. The menu size comes
// from part 0 alone.
void CIfoChecker::CheckTitleSetFiles(CDvdFileAccess& files, TitleSetNavigation& ts) {
    if (const DvdFileEntry* menu = files.Find(TitleSetName(ts.number, 0, "VOB"))) ts.menuVobBytes = menu->bytes;
    int lastPresent = 0;
    for (int part = 1; part <= 9; ++part)
        if (files.Find(TitleSetName(ts.number, part, "VOB"))) lastPresent = part;
    for (int part = 1; part <= lastPresent; ++part) {
        const std::string name = TitleSetName(ts.number, part, "VOB");
        const DvdFileEntry* vob = files.Find(name);
        if (!vob) {
            findings_->Add(EVerifyCheck::kVobFiles, name, EVerifyPlace::kFile, 0,
                           "missing, but " + TitleSetName(ts.number, lastPresent, "VOB") + " is there",
                           "players read a title's VOB parts as one run: everything from the gap on is lost");
            break;
        }
        // A part of 1 GiB or more is reported but still kept in titleVobs and in the byte total.
        if (vob->bytes >= kMaxVobBytes)
            findings_->Add(EVerifyCheck::kVobFiles, name, EVerifyPlace::kFile, 0,
                           "is " + std::to_string(vob->bytes) + " bytes: a VOB part must stay under 1 GiB",
                           "players and the disc's file systems may not read past 1 GiB");
        ts.titleVobs.push_back(name);
        ts.titleVobBytes += vob->bytes;
    }
    // Reported only when no title part exists at all. A gap has already been reported by the loop
    // above.
    if (lastPresent == 0)
        findings_->Add(EVerifyCheck::kVobFiles, TitleSetName(ts.number, 1, "VOB"), EVerifyPlace::kFile, 0,
                       "missing: title set " + std::to_string(ts.number) + " has no video",
                       "its titles cannot be played");
}

// Assumes the title set's files lie back to back as IFO, menu VOB, title VOBs, BUP. For example,
// an IFO of 3 sectors, a menu of 100 and title VOBs of 5000 require VTS_LAST_SECTOR + 1 = 5106,
// VTSTT_VOBS = 103 and VTSM_VOBS = 3.
void CIfoChecker::CheckTitleSetSizes(const TitleSetNavigation& ts) {
    const uint8_t* mat = ts.bytes.data();
    const uint64_t ifo = SectorsOf(ts.bytes.size());
    const uint64_t menu = SectorsOf(ts.menuVobBytes);
    const uint64_t vobs = SectorsOf(ts.titleVobBytes);
    auto add = [&](size_t at, const std::string& problem, const std::string& effect) {
        findings_->Add(EVerifyCheck::kTables, ts.ifoName, EVerifyPlace::kByte, at, problem, effect);
    };
    const uint64_t total = uint64_t(Get(mat, VTSI_MAT::VTS_LAST_SECTOR)) + 1;
    if (total != 2 * ifo + menu + vobs)
        add(VTSI_MAT::VTS_LAST_SECTOR,
            "VTS_LAST_SECTOR gives the title set " + std::to_string(total) + " sectors, its files hold " +
                std::to_string(2 * ifo + menu + vobs),
            "players find the backup IFO and the next title set at the wrong sectors");
    if (Get(mat, VTSI_MAT::VTSTT_VOBS) != ifo + menu)
        add(VTSI_MAT::VTSTT_VOBS,
            "VTSTT_VOBS puts the title VOBs at sector " + std::to_string(Get(mat, VTSI_MAT::VTSTT_VOBS)) +
                ", the files at sector " + std::to_string(ifo + menu),
            "players start every cell at the wrong sector: garbage or a blank screen");
    const uint32_t menuStart = Get(mat, VTSI_MAT::VTSM_VOBS);
    // With no menu VOB, VTSM_VOBS must be 0.
    if ((menu > 0 && menuStart != ifo) || (menu == 0 && menuStart != 0))
        add(VTSI_MAT::VTSM_VOBS,
            "VTSM_VOBS is " + std::to_string(menuStart) + " but the menu VOB " +
                (menu > 0 ? "starts at sector " + std::to_string(ifo) : std::string("does not exist")),
            "the title set's menus play the wrong data or none");
}

// Chain and program numbers are 1-based. Every bad chapter is reported at the start of the chapter
// table, not at its own entry.
void CIfoChecker::CheckTitleSetCounts(const TitleSetNavigation& ts) {
    const IfoTitleSet& vts = ts.ifo;
    const size_t pttTable = size_t(Get(ts.bytes.data(), VTSI_MAT::VTS_PTT_SRPT)) * kSector;
    for (size_t t = 0; t < vts.chapters.size(); ++t)
        for (size_t c = 0; c < vts.chapters[t].size(); ++c) {
            const IfoChapter& ch = vts.chapters[t][c];
            const bool chainExists = ch.pgcn >= 1 && ch.pgcn <= vts.programChains.size();
            if (chainExists && ch.pgn >= 1 && ch.pgn <= vts.programChains[ch.pgcn - 1].programs) continue;
            findings_->Add(EVerifyCheck::kCounts, ts.ifoName, EVerifyPlace::kByte, pttTable,
                           "title " + std::to_string(t + 1) + " chapter " + std::to_string(c + 1) +
                               " names program chain " + std::to_string(ch.pgcn) + " program " +
                               std::to_string(ch.pgn) + ", which " +
                               (chainExists ? "has " + std::to_string(vts.programChains[ch.pgcn - 1].programs) +
                                                  " programs"
                                            : "does not exist (" + std::to_string(vts.programChains.size()) +
                                                  " chains)"),
                           "choosing that chapter fails or plays something else");
        }
    for (size_t p = 0; p < vts.programChains.size(); ++p) {
        const IfoProgramChain& chain = vts.programChains[p];
        const int cells = int(chain.cells.size());
        int previous = 0;
        // Entry cells must rise strictly and stay within 1 to `cells`, and only the first bad one
        // of each chain is reported. For example, with 4 cells, the entries 1, 3, 3 report the
        // second 3 as not after the program before.
        for (int entry : chain.programEntryCells) {
            if (entry > previous && entry <= cells) {
                previous = entry;
                continue;
            }
            findings_->Add(EVerifyCheck::kCounts, ts.ifoName, EVerifyPlace::kByte, chain.fileOffset,
                           "program chain " + std::to_string(p + 1) + ": a program starts at cell " +
                               std::to_string(entry) + " of " + std::to_string(cells) +
                               (entry <= previous ? ", not after the program before" : ""),
                           "players skip or repeat chapters, or stop");
            break;
        }
    }
}

// VIDEO_TS.IFO keeps a copy of each title set's attributes, which players
// set their decoders up from before they open the title set.
void CIfoChecker::CheckTitleSetAttributes(const DiscNavigation& nav) {
    // Returns silently when the table pointer is zero or the table is too short to reach its
    // pointer list; CheckTables reports those cases.
    const std::vector<uint8_t>& b = nav.vmgBytes;
    const size_t table = size_t(Get(b.data(), VMGI_MAT::VTS_ATRT)) * kSector;
    if (table == 0 || table + VTS_ATRT::VTS_ATR_OFFSET > b.size()) return;  // the table check names it
    const size_t count = Get(b.data() + table, VTS_ATRT::NR_OF_VTSS);
    if (count != nav.titleSets.size())
        findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, table,
                       "its title set attribute table lists " + std::to_string(count) + " title sets, the folder has " +
                           std::to_string(nav.titleSets.size()),
                       "players set up picture and sound of the title sets from the wrong attributes");
    // Only the first min(count, title sets) entries are compared. Each pointer is relative to the
    // table's start, and the bounds are checked before the bytes are compared.
    for (size_t i = 0; i < std::min(count, nav.titleSets.size()); ++i) {
        const TitleSetNavigation& ts = nav.titleSets[i];
        const size_t pointer = table + VTS_ATRT::VTS_ATR_OFFSET + 4 * i;
        if (!ts.parsed || pointer + 4 > b.size()) continue;
        const size_t entry = table + GetBE32(b.data(), pointer) + VTS_ATRT::ENTRY_ATTRIBUTES;
        if (entry + VTSI_MAT::ATTRIBUTES_SIZE > b.size() ||
            !std::equal(ts.ifo.attributes.begin(), ts.ifo.attributes.end(), b.begin() + long(entry)))
            findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, entry,
                           "its copy of title set " + std::to_string(ts.number) + "'s attributes differs from " +
                               ts.ifoName,
                           "players set up picture and sound from the copy: wrong aspect, no sound or the wrong "
                           "audio decoder at the start of the title");
    }
}

// Runs only when VIDEO_TS.IFO parsed. The video manager's sector count covers its IFO and BUP,
// plus VIDEO_TS.VOB when present.
void CIfoChecker::CheckVideoManager(CDvdFileAccess& files, const DiscNavigation& nav) {
    const IfoVideoManager& vmg = nav.vmg;
    const int found = int(nav.titleSets.size());
    if (vmg.titleSetCount != found)
        findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, VMGI_MAT::VMG_NR_OF_TITLE_SETS,
                       "lists " + std::to_string(vmg.titleSetCount) + " title sets, the folder has " +
                           std::to_string(found),
                       vmg.titleSetCount > found ? "choosing a title of a missing title set fails"
                                                 : "the title sets it does not list are never played");
    const uint8_t* mat = nav.vmgBytes.data();
    const uint64_t vmgSectors =
        2 * SectorsOf(nav.vmgBytes.size()) + (files.Find("VIDEO_TS.VOB") ? SectorsOf(files.Find("VIDEO_TS.VOB")->bytes) : 0);
    if (uint64_t(Get(mat, VMGI_MAT::VMG_LAST_SECTOR)) + 1 != vmgSectors)
        findings_->Add(EVerifyCheck::kTables, "VIDEO_TS.IFO", EVerifyPlace::kByte, VMGI_MAT::VMG_LAST_SECTOR,
                       "VMG_LAST_SECTOR gives " + std::to_string(uint64_t(Get(mat, VMGI_MAT::VMG_LAST_SECTOR)) + 1) +
                           " sectors, VIDEO_TS.IFO, VOB and BUP hold " + std::to_string(vmgSectors),
                       "players look for VIDEO_TS.BUP and the first title set at the wrong sectors");

    // Each title: its title set, title and chapter count, and where the
    // title set starts on the disc (its files back to back after VIDEO_TS).
    const size_t table = size_t(Get(mat, VMGI_MAT::TT_SRPT)) * kSector;
    // Each title set's first sector follows the ones before it. For example, a video manager of 54
    // sectors and a first title set of 5106 put set 1 at 54 and set 2 at 5160.
    uint64_t start = vmgSectors;
    std::vector<uint64_t> setStart;
    for (const TitleSetNavigation& ts : nav.titleSets) {
        setStart.push_back(start);
        start += 2 * SectorsOf(ts.bytes.size()) + SectorsOf(ts.menuVobBytes) + SectorsOf(ts.titleVobBytes);
    }
    CheckTitleSetAttributes(nav);
    for (size_t t = 0; t < vmg.titles.size(); ++t) {
        const IfoTitle& title = vmg.titles[t];
        const size_t at = table + TT_SRPT::TITLES + t * TT_SRPT::TITLE_SIZE;
        const std::string which = "title " + std::to_string(t + 1);
        // A title set number above the count found is reported, and that title's other checks are
        // skipped.
        if (title.titleSet > found) {
            findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, at,
                           which + " is in title set " + std::to_string(title.titleSet) + ", which is missing",
                           "choosing that title fails");
            continue;
        }
        // Title sets are indexed by number minus 1. This works because Check stops at the first
        // missing IFO, so titleSets holds sets 1 to n with no gap.
        const TitleSetNavigation& ts = nav.titleSets[size_t(title.titleSet - 1)];
        if (title.titleSetSector != setStart[size_t(title.titleSet - 1)])
            findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, at + TT_SRPT::TITLE_SET_SECTOR,
                           which + " puts title set " + std::to_string(title.titleSet) + " at sector " +
                               std::to_string(title.titleSetSector) + ", its files start at sector " +
                               std::to_string(setStart[size_t(title.titleSet - 1)]),
                           "players that seek by this address start the title in the wrong place");
        // For an unparsed title set, only the start sector above can be checked.
        if (!ts.parsed) continue;
        if (size_t(title.vtsTitle) > ts.ifo.chapters.size()) {
            findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, at + TT_SRPT::VTS_TTN,
                           which + " is title " + std::to_string(title.vtsTitle) + " of title set " +
                               std::to_string(title.titleSet) + ", which has " +
                               std::to_string(ts.ifo.chapters.size()),
                           "choosing that title fails");
            continue;
        }
        const size_t chapters = ts.ifo.chapters[size_t(title.vtsTitle - 1)].size();
        if (size_t(title.chapters) != chapters)
            findings_->Add(EVerifyCheck::kCounts, "VIDEO_TS.IFO", EVerifyPlace::kByte, at + TT_SRPT::NR_OF_PTTS,
                           which + " has " + std::to_string(title.chapters) + " chapters here, " +
                               std::to_string(chapters) + " in " + ts.ifoName,
                           "chapter skipping and the chapter menu of a player go wrong");
    }
}

// `out` is reset so a reused DiscNavigation keeps nothing from an earlier run. Failing to read or
// parse VIDEO_TS.IFO does not stop the title set checks.
void CIfoChecker::Check(CDvdFileAccess& files, CFindingList& findings, DiscNavigation& out) {
    findings_ = &findings;
    out = DiscNavigation{};
    std::string why;
    if (!files.ReadWhole("VIDEO_TS.IFO", kMaxIfoBytes, out.vmgBytes, why)) {
        findings.Add(EVerifyCheck::kTables, "VIDEO_TS.IFO", EVerifyPlace::kFile, 0, "cannot be read: " + why,
                     "players refuse the disc");
    } else {
        CheckBackup(files, "VIDEO_TS.IFO", out.vmgBytes);
        if (!ParseVideoManager(out.vmgBytes, out.vmg, why))
            findings.Add(EVerifyCheck::kTables, "VIDEO_TS.IFO", EVerifyPlace::kFile, 0, why, "players refuse the disc");
        else
            out.vmgParsed = true;
        // The table check runs even when parsing failed, provided the file holds a full sector.
        if (out.vmgBytes.size() >= kSector) CheckTables("VIDEO_TS.IFO", out.vmgBytes, true);
    }

    int last = 0;
    for (int n = 1; n <= 99; ++n)
        if (files.Find(TitleSetName(n, 0, "IFO"))) last = n;
    for (int n = 1; n <= last; ++n) {
        TitleSetNavigation ts;
        ts.number = n;
        ts.ifoName = TitleSetName(n, 0, "IFO");
        if (!files.Find(ts.ifoName)) {
            findings.Add(EVerifyCheck::kTables, ts.ifoName, EVerifyPlace::kFile, 0,
                         "missing, but " + TitleSetName(last, 0, "IFO") + " is there",
                         "the titles of title set " + std::to_string(n) + " and after it cannot be played");
            break;
        }
        // The VOB files are checked before the IFO is read, so titleVobs is filled and scanned
        // even when the IFO cannot be read.
        CheckTitleSetFiles(files, ts);
        if (!files.ReadWhole(ts.ifoName, kMaxIfoBytes, ts.bytes, why)) {
            findings.Add(EVerifyCheck::kTables, ts.ifoName, EVerifyPlace::kFile, 0, "cannot be read: " + why,
                         "its titles cannot be played");
        } else {
            CheckBackup(files, ts.ifoName, ts.bytes);
            if (!ParseTitleSet(ts.bytes, ts.ifo, why)) {
                findings.Add(EVerifyCheck::kTables, ts.ifoName, EVerifyPlace::kFile, 0, why,
                             "its titles cannot be played");
            } else {
                ts.parsed = true;
                CheckTables(ts.ifoName, ts.bytes, false);
                CheckTitleSetSizes(ts);
                CheckTitleSetCounts(ts);
            }
        }
        // Sets that could not be read or parsed are still added, with `parsed` false, so the index
        // stays number minus 1.
        out.titleSets.push_back(std::move(ts));
    }
    // Runs only after every title set is in `out`, since it needs all their sizes and chapters.
    if (out.vmgParsed) CheckVideoManager(files, out);
}

}  // namespace lumivale
