// The disc check over a folder held in memory: the input is VIDEO_TS.IFO
// and VTS_01_0.IFO, each after its 32-bit little-endian length, then the
// rest as VTS_01_1.VOB; each BUP is its IFO.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "verify/dvd_file_access.h"
#include "verify/dvd_verifier.h"

namespace {

class CMemoryFiles : public lumivale::CDvdFileAccess {
public:
    void Add(const std::string& name, std::vector<uint8_t> bytes) {
        entries_.push_back({name, bytes.size()});
        bytes_[name] = std::move(bytes);
    }
    const std::vector<lumivale::DvdFileEntry>& Files() const override { return entries_; }
    bool Read(const std::string& name, uint64_t offset, size_t n, uint8_t* out) override {
        const auto it = bytes_.find(name);
        if (it == bytes_.end() || offset > it->second.size() || n > it->second.size() - offset) return false;
        if (n > 0) std::memcpy(out, it->second.data() + offset, n);
        return true;
    }
    const std::string& Error() const override { return error_; }

private:
    std::vector<lumivale::DvdFileEntry> entries_;
    std::map<std::string, std::vector<uint8_t>> bytes_;
    std::string error_ = "out of range";
};

// The next length-prefixed piece of the input (the rest when it runs out).
std::vector<uint8_t> Piece(const uint8_t*& data, size_t& size) {
    uint32_t n = 0;
    if (size >= 4) {
        n = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        data += 4;
        size -= 4;
    }
    if (n > size) n = uint32_t(size);
    std::vector<uint8_t> piece(data, data + n);
    data += n;
    size -= n;
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> vmg = Piece(data, size);
    const std::vector<uint8_t> vts = Piece(data, size);
    CMemoryFiles files;
    files.Add("VIDEO_TS.BUP", vmg);
    files.Add("VIDEO_TS.IFO", vmg);
    files.Add("VTS_01_0.BUP", vts);
    files.Add("VTS_01_0.IFO", vts);
    files.Add("VTS_01_1.VOB", std::vector<uint8_t>(data, data + size));
    (void)lumivale::CDvdVerifier().VerifyFiles(files, "fuzz");
    return 0;
}
