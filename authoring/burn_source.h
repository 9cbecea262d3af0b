#pragma once
// What a burn records and where: a DVD Video folder laid out as a disc image
// on the fly, or an image file; and the transport to the recorder named by a
// device path (or a simulated recorder for dry runs). Both front ends' burn
// windows and commands open their sources here.

#include <cstdint>
#include <memory>
#include <string>

#include "discimage/sector_source.h"

namespace lumivale {

class ISO_Disc;
class UDF_Disc;
class CScsiTransport;
class CSgIoTransport;

class CBurnSource {
public:
    CBurnSource();
    ~CBurnSource();
    CBurnSource(const CBurnSource&) = delete;
    CBurnSource& operator=(const CBurnSource&) = delete;

    // Opens a folder (the VIDEO_TS folder or the one holding it; `label` names
    // the disc: null for the default, an empty text for the empty-label
    // default) or an image file. False with `message`
    // (for the user) when `path` is neither or cannot be used.
    bool Open(const std::string& path, const std::string* label, std::string& message);

    CSectorSource& Sectors() { return *sectors_; }
    bool IsImage() const { return image_ != nullptr; }
    // "DVD video folder: ..." or "Disc image: ..." for the user.
    const std::string& Description() const { return description_; }

private:
    std::unique_ptr<UDF_Disc> folder_;
    std::unique_ptr<ISO_Disc> image_;
    CSectorSource* sectors_ = nullptr;
    std::string description_;
};

// "Data size: N MB (P% of a DVD)" for `blocks` sectors.
std::string BurnSizeText(uint32_t blocks);

// The transport to the recorder `device` (/dev/srN, /dev/sgN, empty for every
// one found, or simulate:MEDIUM:FILE). Null with `error` set when a simulated
// device's text is not understood. `sg` (if given) receives the SG_IO
// transport, whose open errors explain an empty recorder list.
std::unique_ptr<CScsiTransport> OpenRecorderTransport(const std::string& device, std::string& error,
                                                      const CSgIoTransport** sg = nullptr);

}  // namespace lumivale
