#pragma once
// The one door the folder checks read a DVD's files through: a VIDEO_TS
// folder on disk and the files inside a disc image both serve it, so the
// checks neither know nor care which they read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

// A file of the VIDEO_TS folder, named in upper case as on a disc.
struct DvdFileEntry {
    std::string name;
    uint64_t bytes = 0;
};

class CDvdFileAccess {
public:
    virtual ~CDvdFileAccess() = default;
    // Every file of the VIDEO_TS folder, sorted by name.
    virtual const std::vector<DvdFileEntry>& Files() const = 0;
    // Bytes [offset, offset + n) of file `name` into `out`; false when the
    // file is unknown or cannot be read that far (Error() says why).
    virtual bool Read(const std::string& name, uint64_t offset, size_t n, uint8_t* out) = 0;
    virtual const std::string& Error() const = 0;

    // The entry of `name`, or null when the folder has no such file.
    const DvdFileEntry* Find(const std::string& name) const {
        for (const DvdFileEntry& e : Files())
            if (e.name == name) return &e;
        return nullptr;
    }
    // The whole file (at most `limit` bytes); false with `why` when it is
    // missing, larger or unreadable.
    bool ReadWhole(const std::string& name, size_t limit, std::vector<uint8_t>& out, std::string& why) {
        const DvdFileEntry* e = Find(name);
        if (!e) {
            why = "missing";
            return false;
        }
        if (e->bytes > limit) {
            why = std::to_string(e->bytes) + " bytes, more than such a file ever holds (" + std::to_string(limit) +
                  ")";
            return false;
        }
        out.resize(size_t(e->bytes));
        if (Read(name, 0, out.size(), out.data())) return true;
        why = Error();
        return false;
    }
};

}  // namespace lumivale
