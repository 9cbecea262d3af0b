// Settings and system files: the sectioned key=value reader, asked for keys
// that exist in the seeds and for what the input itself names.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/profile_text.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const std::string path = fuzz::WriteFile("settings.ini", data, size);
    static const char* const kKeys[][2] = {
        {"Settings", "TVStandard"}, {"Settings", "DVDFolder"}, {"General", "ID"},
        {"General", "PhotoCount"},  {"Photo1", "Path"},        {"", ""},
    };
    for (const auto& k : kKeys) {
        (void)ReadProfileString(path, k[0], k[1], "default");
        (void)ReadProfileInt(path, k[0], k[1], -1);
        char small[8];
        (void)ReadProfileText(k[0], k[1], "fallback text", small, sizeof small, path.c_str());
    }
    // A section and key taken from the input's first line.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t eol = text.find('\n');
    const std::string first = text.substr(0, eol == std::string::npos ? 64 : eol);
    (void)ReadProfileString(path, first, first, "");
    return 0;
}
