#pragma once
// The UDF 1.02 / ISO 9660 bridge image of a VIDEO_TS folder, computed one
// 2048-byte sector at a time: descriptor sectors come from templates and a
// few values worked out once per build, file data is read straight from the
// folder. The image is never held whole, so it can feed an .iso writer or a
// recorder directly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discimage/sector_source.h"

namespace lumivale {

// The DVD-Video files of one VIDEO_TS folder: which of the 1192 fixed file
// slots are present, their sizes, and their data by sector.
class CUDF_DVDFiles {
public:
    static constexpr int kSlotCount = 1192;   // 0..1190 real names, 1191 placeholder
    static constexpr int kTableSize = 1280;

    CUDF_DVDFiles();
    virtual ~CUDF_DVDFiles();
    CUDF_DVDFiles(const CUDF_DVDFiles&) = delete;
    CUDF_DVDFiles& operator=(const CUDF_DVDFiles&) = delete;

    // Probes VIDEO_TS.IFO, VIDEO_TS.VOB/.BUP, then the title sets in order up
    // to the first missing VTS_tt_0.IFO. 1 on success, 0 when VIDEO_TS.IFO is
    // missing or a present file cannot be read or is too large (LastError()).
    int Scan(const std::string& folder);

    // The file name of a slot ("VIDEO_TS.IFO", "VTS_01_1.VOB", ...); empty
    // for a slot number without a name.
    static std::string FileName(int slot);

    // Reads sector `rel` of the file data (0 .. TotalSectors()-1, files back
    // to back in present-list order, each padded to whole sectors) into
    // `out`; the bytes past a file's end are zero. 1 on success, 0 when the
    // file could not be read in full (vanished, shrank, I/O error): `out` is
    // then zero where the data was missing.
    int ReadFileSector(uint32_t rel, uint8_t* out);
    // The same for `count` consecutive sectors.
    int ReadFileSectors(uint32_t rel, uint32_t count, uint8_t* out);

    int PresentCount() const { return presentCount_; }
    int PresentSlot(int k) const { return present_[k]; }
    // Size of present file k in sectors and in bytes.
    uint32_t PresentSectors(int k) const { return sizes_[present_[k]]; }
    uint64_t PresentBytes(int k) const { return bytes_[present_[k]]; }
    // First data sector of present file k, counted from the start of file data.
    uint32_t PresentStart(int k) const { return k == 0 ? 0 : cumulativeEnd_[k - 1]; }
    uint32_t TotalSectors() const { return totalSectors_; }
    // The folder as scanned, ending in "/".
    const std::string& Folder() const { return folder_; }
    const std::string& LastError() const { return error_; }

private:
    int OpenPresent(int k);
    // The title sets VIDEO_TS.IFO lists (VMG_NR_OF_TITLE_SETS); 0 when it is
    // no DVD-Video table of contents.
    int ListedTitleSets() const;
    void CloseCached();

    std::vector<uint32_t> sizes_;          // per slot, in sectors
    std::vector<uint64_t> bytes_;          // per slot, in bytes
    std::vector<int> present_;             // slot numbers of present files
    std::vector<uint32_t> cumulativeEnd_;  // per present file, in sectors
    uint32_t totalSectors_ = 0;
    int presentCount_ = 0;
    int cachedFd_ = -1;
    int cachedIndex_ = -1;
    std::string folder_;
    std::string error_;
};

// The sector source of a folder's disc image.
class UDF_Disc : public CSectorSource {
public:
    // Our implementation identifier: 13 characters, as UDF wants it, with "*".
    static constexpr char kImplementationId[] = "*Lumivale 1.0";

    UDF_Disc();
    ~UDF_Disc() override;
    UDF_Disc(const UDF_Disc&) = delete;
    UDF_Disc& operator=(const UDF_Disc&) = delete;

    // Describes the folder's image. `folder` is the VIDEO_TS folder itself or
    // its parent (resolved as FindVideoTsFolder does). `label` is the volume
    // label (UTF-8 or Latin-1; cut to the UDF field sizes). Non-zero on
    // success; 0 when the folder holds no VIDEO_TS.IFO or a file cannot be
    // used (LastError() names it). After it, SectorCount() = DataEnd() + 512.
    int BuildFromFolder(const std::string& folder, const std::string& label);

    // Fills `out` with image sector `sector`: 2048, or 0 for a sector outside
    // the image and for the zero run DataEnd() .. DataEnd()+480 (where `out`
    // is zeroed: the caller writes a zero sector). File data that can no
    // longer be read comes back as zeros and sets LastError(); ReadSectors
    // reports it as a failure.
    int ReadSector(uint8_t* out, int32_t sector);

    // CSectorSource: every sector of the image, zero runs included. 0 when
    // the range leaves the image or a file could not be read in full.
    uint32_t SectorCount() const override;
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override;

    // E: the first sector after the last file's data (0 before a build).
    int32_t DataEnd() const { return dataEnd_; }
    // The VIDEO_TS folder last built from, ending in "/".
    const std::string& Folder() const { return files_.Folder(); }
    const CUDF_DVDFiles& Files() const { return files_; }
    const std::string& LastError() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int32_t dataEnd_ = 0;
    CUDF_DVDFiles files_;
    std::string error_;
};

// Resolves what a user picked as the source of an image: a path ending in
// "VIDEO_TS" (any case) must hold VIDEO_TS.IFO; otherwise PATH/VIDEO_TS is
// used when it holds VIDEO_TS.IFO, else PATH itself when it does. 1 and the
// folder in `videoTs` on success, 0 when neither holds the file.
int FindVideoTsFolder(const std::string& path, std::string& videoTs);

}  // namespace lumivale
