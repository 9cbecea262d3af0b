#pragma once
// The sectors of an existing disc image file (.iso: ISO 9660, UDF or both),
// served like a folder's image so that the recorder writes either the same way.

#include <cstdint>
#include <string>

#include "discimage/sector_source.h"

namespace lumivale {

class ISO_Disc : public CSectorSource {
public:
    ISO_Disc();
    ~ISO_Disc() override;
    ISO_Disc(const ISO_Disc&) = delete;
    ISO_Disc& operator=(const ISO_Disc&) = delete;

    // Opens the image (closing a previous one). Returns its size in 2048-byte
    // sectors, a partial last sector counted whole; 0 on failure (LastError()).
    int Open(const std::string& imagePath);
    void Close();

    // 2048 for 0 <= sector < size (a partial last sector is zero-padded),
    // else 0 (also on a read error).
    int ReadSector(uint8_t* out, int32_t sector);

    uint32_t SectorCount() const override { return sectors_; }
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override;

    const std::string& LastError() const { return error_; }

private:
    uint32_t sectors_ = 0;
    uint64_t bytes_ = 0;
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

}  // namespace lumivale
