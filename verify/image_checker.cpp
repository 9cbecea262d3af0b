/*
 * Reads the VIDEO_TS listing from both the ISO 9660 and the UDF side of an image and compares
 * them: which names each side lists, where each file starts, how long it is, and whether the image
 * holds as many sectors as each side claims. It then takes the UDF listing when there is one, else
 * the ISO 9660 one. It checks that every file in that listing is one contiguous run of sectors
 * inside the image. It orders the names LayoutRank knows and checks that each file starts right
 * after the one before. Every problem becomes a finding; only a missing listing on both sides
 * stops the check.
 */
#include "verify/image_checker.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "verify/iso_directory_reader.h"
#include "verify/udf_directory_reader.h"

namespace lumivale {

namespace {

constexpr uint64_t kSector = 2048;

// Whole sectors a length occupies, rounded up: 1 byte gives 1, 2048 gives 1, 2049 gives 2, and 0
// gives 0.
uint64_t SectorsOf(uint64_t bytes) { return (bytes + kSector - 1) / kSector; }

// Returns the first file of that name in the listing, or null. The comparison below calls it only
// once the name's side bits are known.
const DiscFileRecord* Named(const DiscDirectory& d, const std::string& name) {
    for (const DiscFileRecord& f : d.files)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace

int CImageChecker::LayoutRank(const std::string& name) {
    if (name == "VIDEO_TS.IFO") return 0;
    if (name == "VIDEO_TS.VOB") return 1;
    if (name == "VIDEO_TS.BUP") return 2;
    int vts = 0, part = 0;
    char ext[4] = {};
    // The name must be exactly 12 characters and parse as VTS_nn_p.ext with nn from 1 to 99.
    // Anything else falls to -1, including names such as VIDEO_TS.BAK.
    if (name.size() != 12 || std::sscanf(name.c_str(), "VTS_%2d_%1d.%3s", &vts, &part, ext) != 3 || vts < 1 || vts > 99)
        return -1;
    // Each title set takes 12 ranks after the first three. For VTS_02_3.VOB, base = 3 + 12 = 15:
    // its IFO is 15, its menu VOB (part 0) is 16, this VOB is 15 + 1 + 3 = 19, and its BUP is 26,
    // just before VTS_03_0.IFO at 27.
    const int base = 3 + 12 * (vts - 1);
    const std::string e = ext;
    if (e == "IFO" && part == 0) return base;
    if (e == "BUP" && part == 0) return base + 11;
    if (e == "VOB") return base + 1 + part;
    return -1;
}

bool CImageChecker::Check(CSectorSource& source, const std::string& imageName, CFindingList& findings,
                          std::vector<DiscFileRecord>& files, std::string& why) {
    auto add = [&](EVerifyPlace place, uint64_t at, const std::string& problem, const std::string& effect) {
        findings.Add(EVerifyCheck::kImage, imageName, place, at, problem, effect);
    };
    const DiscDirectory iso = CIsoDirectoryReader().Read(source);
    const DiscDirectory udf = CUdfDirectoryReader().Read(source);
    // One readable side is enough to go on; the other side's failure becomes a finding below.
    if (!iso.read && !udf.read) {
        why = "neither file system lists VIDEO_TS (UDF: " + udf.problem + "; ISO 9660: " + iso.problem + ")";
        return false;
    }
    if (!udf.read)
        add(EVerifyPlace::kFile, 0, "UDF side: " + udf.problem,
            "DVD players read UDF: most will not find the video at all");
    if (!iso.read)
        add(EVerifyPlace::kFile, 0, "ISO 9660 side: " + iso.problem,
            "older players and computers that read ISO 9660 will not find the video");

    const uint64_t imageSectors = source.SectorCount();
    // Sector 16 holds the ISO 9660 primary volume descriptor, so the finding points there.
    if (iso.read && iso.volumeSectors != imageSectors)
        add(EVerifyPlace::kSector, 16,
            "the volume descriptor gives " + std::to_string(iso.volumeSectors) + " sectors, the image has " +
                std::to_string(imageSectors),
            iso.volumeSectors > imageSectors ? "the image is cut short: the end of the disc is missing"
                                             : "a recorder writes sectors the disc does not describe");
    // Only a UDF end past the image is a finding here; an end before the image's last sector is
    // not checked.
    if (udf.read && udf.volumeSectors > imageSectors)
        add(EVerifyPlace::kSector, 256,
            "the UDF partition ends at sector " + std::to_string(udf.volumeSectors) + ", past the image's " +
                std::to_string(imageSectors),
            "the image is cut short: files at the end of the disc cannot be read");

    // Both sides name the same files at the same places.
    if (iso.read && udf.read) {
        // Bit 1 marks a name seen on the ISO 9660 side and bit 2 one seen on UDF, so 3 means both.
        // The map also yields the findings in name order.
        std::map<std::string, int> names;
        for (const auto& f : iso.files) names[f.name] |= 1;
        for (const auto& f : udf.files) names[f.name] |= 2;
        for (const auto& [name, sides] : names) {
            const DiscFileRecord* i = Named(iso, name);
            const DiscFileRecord* u = Named(udf, name);
            if (sides != 3) {
                // sides is 1 or 2 here, so exactly one of i and u is non-null.
                const DiscFileRecord* only = i ? i : u;
                add(EVerifyPlace::kByte, only->recordAt,
                    name + " is listed by the " + (i ? "ISO 9660" : "UDF") + " side only",
                    i ? "DVD players read UDF and will not find it" : "computers reading ISO 9660 will not find it");
                continue;
            }
            if (i->byteOrdersDiffer)
                add(EVerifyPlace::kByte, i->recordAt,
                    name + ": the ISO 9660 record's little- and big-endian extent or length disagree",
                    "readers of either byte order find different data");
            // An empty UDF file needs no extent. i->extents is never empty, because the ISO reader
            // gives each file one extent.
            if (u->extents.empty()) {
                if (u->bytes > 0)
                    add(EVerifyPlace::kByte, u->recordAt, name + ": its UDF File Entry gives no extent",
                        "DVD players read UDF and find no data for it");
            } else if (i->extents.front().sector != u->extents.front().sector)
                add(EVerifyPlace::kByte, i->recordAt,
                    name + ": the ISO 9660 record points at sector " + std::to_string(i->extents.front().sector) +
                        ", UDF at sector " + std::to_string(u->extents.front().sector),
                    "players reading UDF and computers reading ISO 9660 get different data; one of them plays "
                    "garbage or fails");
            if (i->bytes != u->bytes)
                add(EVerifyPlace::kByte, i->recordAt,
                    name + ": ISO 9660 gives " + std::to_string(i->bytes) + " bytes, UDF " + std::to_string(u->bytes),
                    "one of the two readers stops early or reads past the file");
        }
    }

    // The rest of this check and the caller use the side players read, UDF, whenever it was
    // readable.
    files = udf.read ? udf.files : iso.files;
    const std::string side = udf.read ? "UDF" : "ISO 9660";
    for (const DiscFileRecord& f : files) {
        // Starting at the first extent's own sector lets that extent pass. Each later extent must
        // start at the sector after the previous one's last: an extent at 300 of 5000 bytes (3
        // sectors) requires the next one at 303.
        uint64_t next = f.extents.empty() ? 0 : f.extents.front().sector;
        for (const DiscFileExtent& e : f.extents) {
            if (e.sector != next)
                add(EVerifyPlace::kByte, f.recordAt, f.name + ": its " + side + " extents are not contiguous",
                    "players expect each DVD file in one piece and seek into the wrong data");
            next = e.sector + SectorsOf(e.bytes);
        }
        // next is now one past the file's last sector, so a value equal to imageSectors still
        // fits.
        if (next > imageSectors)
            add(EVerifyPlace::kByte, f.recordAt,
                f.name + " ends at sector " + std::to_string(next) + ", past the end of the image",
                "its end cannot be read: playback stops there");
    }

    // Back to back, in the order players expect.
    std::vector<const DiscFileRecord*> ranked;
    // Files without a rank or without data take no place in the sequence. A missing file, say
    // VIDEO_TS.VOB, is passed over, and the next present file must follow the previous present
    // one.
    for (const DiscFileRecord& f : files)
        if (LayoutRank(f.name) >= 0 && !f.extents.empty()) ranked.push_back(&f);
    std::sort(ranked.begin(), ranked.end(),
              [](const auto* a, const auto* b) { return LayoutRank(a->name) < LayoutRank(b->name); });
    for (size_t k = 1; k < ranked.size(); ++k) {
        const DiscFileRecord& before = *ranked[k - 1];
        const DiscFileRecord& after = *ranked[k];
        // For example, VIDEO_TS.IFO at sector 300 with 12288 bytes (6 sectors) requires the next
        // ranked file at 306.
        const uint64_t expected = before.extents.front().sector + SectorsOf(before.bytes);
        const uint64_t at = after.extents.front().sector;
        // A start before the previous file's start is reported as out of order rather than as a
        // gap.
        if (at < before.extents.front().sector)
            add(EVerifyPlace::kByte, after.recordAt, after.name + " lies before " + before.name + " on the disc",
                "players find title sets by sector addresses counted in file order and play the wrong data");
        else if (at != expected)
            add(EVerifyPlace::kByte, after.recordAt,
                after.name + " starts at sector " + std::to_string(at) + ", not right after " + before.name +
                    " (sector " + std::to_string(expected) + ")",
                "the sector addresses in the IFO files, counted from VIDEO_TS.IFO, miss the data: players that "
                "seek by them play the wrong data");
    }
    return true;
}

}  // namespace lumivale
