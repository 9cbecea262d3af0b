#pragma once
// Follows the coded video handed to the multiplexer, packet by packet, and
// tells where each picture ends: its last byte, whatever time stamps the
// packets carry. A picture runs from its sequence, group or picture header to
// the header that begins the next one. The navigation packs name the ends of
// a VOBU's first reference pictures from this.

#include <cstdint>
#include <vector>

namespace lumivale {

class CPictureScanner {
public:
    struct CEnded {
        int lastByte = 0;  // offset in the chunk just scanned; negative: in an earlier chunk
        int type = 0;      // picture_coding_type: 1 I, 2 P, 3 B (0 when its header was cut off)
        int tag = 0;       // the tag given with the chunk where the picture began
    };

    // Scans the next n bytes of the stream. Pictures beginning in them get
    // `tag`; pictures ending before them are appended to `ended`.
    void Scan(const uint8_t* data, int n, int tag, std::vector<CEnded>& ended);
    // The stream is over: the picture in progress ends at the last byte scanned.
    void Finish(std::vector<CEnded>& ended);
    // The tag of the chunk holding the last sequence_end_code, -1 when none.
    int SequenceEndTag() const { return sequenceEndTag_; }

private:
    void Begin(int at, int tag, std::vector<CEnded>& ended);

    uint32_t window_ = 0xFFFFFFFFu;  // the last four bytes seen
    int typeCountdown_ = 0;           // bytes until the picture_coding_type byte
    bool open_ = false;               // a picture (or its headers) is in progress
    bool havePicture_ = false;        // ... and its picture header has been seen
    int type_ = 0;
    int tag_ = 0;
    int lastChunkSize_ = 0;
    int sequenceEndTag_ = -1;
};

}  // namespace lumivale
