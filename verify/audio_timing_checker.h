#pragma once
// CAudioTimingChecker follows every audio stream of a title set as a DVD
// player's sound decoder receives it: each packet's bytes enter the stream's
// small decoder buffer at its pack's clock reference and the mux rate, and
// each frame leaves it whole at its presentation time. Per stream it reports
// packets stamped with a time earlier than their pack's clock reference,
// frames whose last byte arrives after their time (the buffer runs dry), and
// a buffer made to hold more than its size.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "verify/finding_list.h"
#include "verify/vob_pack_observer.h"

namespace lumivale {

class CAudioTimingChecker final : public CVobPackObserver {
public:
    // Decoder buffers of a DVD player: 4 KiB for MPEG audio and AC-3; 8 KiB
    // for LPCM, which the multiplexer gives it (DTS is not modelled).
    static constexpr int kMpegBufferBytes = 4096;
    static constexpr int kAc3BufferBytes = 4096;
    static constexpr int kLpcmBufferBytes = 8192;

    void Pack(const uint8_t* pack, const VobPart& part, uint32_t sectorInPart) override;
    // One finding per fault and stream, at its first place, with the count.
    void Report(CFindingList& findings) const;

private:
    // Where a fault was first seen, how often, and the worst of it.
    struct Fault {
        int count = 0;
        std::string file;
        uint32_t sector = 0;
        double first = 0.0;  // seconds late, or bytes over
        double worst = 0.0;
        void Note(const VobPart& part, uint32_t sector, double amount);
    };
    struct Stream {
        int kind = 0;    // 0 MPEG, 1 AC-3, 2 LPCM, 3 DTS
        int number = 0;  // 0..7
        int capacity = 0;
        int packets = 0;
        int frames = 0;
        // Framing: the frame in progress, its time and what is left of it.
        bool synced = false;
        double frameAt = 0.0;
        double frameSeconds = 0.0;
        int64_t frameLeft = 0;
        std::vector<uint8_t> header;  // a frame's first bytes until its size is known
        int lpcmFrameBytes = 0;
        // The buffer: bytes held and the times they leave.
        std::deque<std::pair<double, int64_t>> held;
        int64_t occupancy = 0;
        Fault stampedLate;
        Fault dry;
        Fault overflow;
    };

    void Packet(Stream& s, const uint8_t* es, size_t n, bool stamped, double pts, double firstByteAt,
                double bytesPerSecond, const VobPart& part, uint32_t sectorInPart);
    void Hold(Stream& s, int64_t bytes, double leaveAt);
    // Frame size and duration from a complete header; 0 when it is none.
    int FrameBytes(Stream& s, const uint8_t* h, double& seconds) const;
    static int HeaderBytes(int kind);
    void Restart();

    std::map<int, Stream> streams_;
    uint64_t lastScr_ = 0;
    bool haveScr_ = false;
    uint16_t vobId_ = 0;
};

}  // namespace lumivale
