#include "dvdvideo/picture_scanner.h"

#include <cstring>

namespace lumivale {

void CPictureScanner::Begin(int at, int tag, std::vector<CEnded>& ended) {
    if (open_) ended.push_back({at - 1, type_, tag_});
    open_ = true;
    havePicture_ = false;
    type_ = 0;
    tag_ = tag;
}

void CPictureScanner::Scan(const uint8_t* data, int n, int tag, std::vector<CEnded>& ended) {
    for (int i = 0; i < n; ++i) {
        if (i >= 3 && typeCountdown_ == 0) {
            // Only the byte after 00 00 01 can end a start code, and only the
            // window's last three bytes matter for the next one: jump to the
            // byte after the next 01 (memchr looks at many bytes at a time;
            // a coded picture is mostly bytes that cannot start anything).
            const void* one = std::memchr(data + i - 1, 0x01, size_t(n - i + 1));
            const int next = one ? int(static_cast<const uint8_t*>(one) - data) + 1 : n;
            window_ = uint32_t(data[next - 3]) << 16 | uint32_t(data[next - 2]) << 8 | data[next - 1];
            if (next >= n) break;
            i = next;
        }
        const uint8_t b = data[i];
        window_ = window_ << 8 | b;
        if (typeCountdown_ > 0 && --typeCountdown_ == 0) type_ = (b >> 3) & 7;
        if ((window_ & 0xFFFFFF00u) != 0x00000100u) continue;
        // A start code ends here; it began three bytes back (perhaps in an
        // earlier chunk).
        if (b == 0xB7) sequenceEndTag_ = tag;
        if (b == 0xB3 || b == 0xB8 || b == 0x00) {
            if (!open_ || havePicture_) Begin(i - 3, tag, ended);
            if (b == 0x00) {
                havePicture_ = true;
                typeCountdown_ = 2;  // temporal_reference, then the type's byte
            }
        }
    }
    lastChunkSize_ = n;
}

void CPictureScanner::Finish(std::vector<CEnded>& ended) {
    if (open_) ended.push_back({lastChunkSize_ - 1, type_, tag_});
    open_ = false;
}

}  // namespace lumivale
