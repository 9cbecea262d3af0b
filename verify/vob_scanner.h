#pragma once
// CVobScanner reads the VOB parts of a title set from start to end in large
// blocks and walks their 2048-byte packs: it checks each pack header, that
// the system clock references increase, that the mux rate stays within
// 10.08 Mbit/s and that the packets fill the pack, and it keeps each
// navigation pack's fields and what the video, audio and subpicture packets
// say of their streams for the checks that follow.

#include <string>
#include <vector>

#include "verify/dvd_file_access.h"
#include "verify/finding_list.h"
#include "verify/vob_pack_observer.h"
#include "verify/vob_set_scan.h"

namespace lumivale {

class CVobScanner {
public:
    static constexpr size_t kBlockBytes = size_t(4) << 20;
    // 10.08 Mbit/s in the pack header's units of 50 bytes per second.
    static constexpr uint32_t kMaxMuxRate = 25200;
    // A DVD's VOB part holds at most 1 GiB, and the largest disc (two
    // layers) 4 173 824 sectors: files beyond either are no DVD's, and a
    // sparse file of a terabyte would take minutes to read.
    static constexpr uint64_t kMaxPartBytes = uint64_t(1) << 30;
    static constexpr uint64_t kMaxDiscBytes = uint64_t(4173824) * 2048;

    // `observer` (may be null) sees every pack whose header is sound, in order.
    // A part too large for a DVD is named in a finding, and none is read.
    VobSetScan Scan(CDvdFileAccess& files, const std::vector<std::string>& parts, CFindingList& findings,
                    CVobPackObserver* observer = nullptr);
    uint64_t BytesRead() const { return bytesRead_; }

private:
    void Pack(const uint8_t* p, const VobPart& part, uint32_t sectorInPart, VobSetScan& scan);
    void NoteVideo(const uint8_t* payload, size_t n, StreamFacts& streams);
    void NoteAudio(int stream, EAudioCoding coding, const uint8_t* payload, size_t n, StreamFacts& streams);

    std::vector<uint8_t> block_;
    CFindingList* findings_ = nullptr;
    CVobPackObserver* observer_ = nullptr;
    uint64_t lastScr_ = 0;
    bool haveScr_ = false;
    uint16_t lastVobId_ = 0;
    uint64_t bytesRead_ = 0;
};

}  // namespace lumivale
