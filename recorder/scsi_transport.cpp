/*
 * Implements the identity and capability queries shared by all transports, on top of the virtual
 * Execute of the selected device.
 */
#include "recorder/scsi_transport.h"

#include <vector>

#include "core/byte_io.h"

namespace lumivale {

namespace {

// INQUIRY text fields are space-padded; we keep them without the padding.
std::string Trimmed(const uint8_t* p, size_t n) {
    // Cuts the field at the first NUL, then strips trailing spaces; a field of only spaces becomes
    // empty.
    std::string s(reinterpret_cast<const char*>(p), n);
    const auto nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

int CScsiTransport::Inquiry() {
    uint8_t cdb[6] = {0x12, 0, 0, 0, 44, 0};
    uint8_t data[44] = {};
    if (Execute(cdb, 6, data, sizeof data, nullptr, 0) != kScsiGood) return 1;
    // INQUIRY offsets: vendor at 8-15, product at 16-31, revision at 32-35, then 8 vendor-specific
    // bytes.
    vendor_ = Trimmed(data + 8, 8);
    product_ = Trimmed(data + 16, 16);
    revision_ = Trimmed(data + 32, 4);
    vendorSpecific_ = Trimmed(data + 36, 8);
    return 0;
}

int CScsiTransport::ReadCapabilities() {
    constexpr uint32_t kLength = 16384;
    // MODE SENSE(10) for capabilities page 2Ah, with the allocation length big-endian in bytes
    // 7-8.
    uint8_t cdb[10] = {0x5A, 0, 0x2A, 0, 0, 0, 0, uint8_t(kLength >> 8), uint8_t(kLength & 0xFF), 0};
    std::vector<uint8_t> data(kLength);
    // Reset first, so every failure path leaves the flag false.
    bufferUnderrunFree_ = false;
    if (Execute(cdb, 10, data.data(), kLength, nullptr, 0) != kScsiGood) return 0;
    const uint32_t modeLength = GetBE16(data.data(), 0);
    const uint32_t blockDescLength = GetBE16(data.data(), 6);
    if (modeLength <= blockDescLength + 6) return 0;
    const size_t page = 8 + blockDescLength;
    // Bytes 0-4 of the page must lie within the buffer.
    if (page + 5 > kLength) return 0;
    const uint8_t* p = data.data() + page;
    bufferUnderrunFree_ = (p[4] & 0x80) != 0;
    const bool dvdRomRead = (p[2] & 0x08) != 0;
    const bool cdrWrite = (p[3] & 0x01) != 0;
    return dvdRomRead && cdrWrite ? 1 : 0;
}

}  // namespace lumivale
