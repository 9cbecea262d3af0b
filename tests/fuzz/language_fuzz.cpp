// Language files: every text of the program looked up and formatted through
// a translation that may carry any conversions at all.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ui_text.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

// The conversions the English text of `id` expects, length modifiers kept.
std::string Expected(const char* english) {
    std::string out;
    for (const char* p = english; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        while (*p && std::string("-+ #0123456789.").find(*p) != std::string::npos) ++p;
        while (*p && std::string("hlzjtL").find(*p) != std::string::npos) out += *p++;
        if (!*p) break;
        if (*p != '%') out += *p;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const std::string path = fuzz::WriteFile("Language.txt", data, size);
    SetTranslation(path, true);
    for (int id : TextIds()) {
        (void)GetText(id);
        // Arguments of the kinds the English text takes; a translation that
        // asks for others must never reach the formatter.
        const std::string kinds = Expected(EnglishText(id));
        if (kinds.empty()) (void)FormatText(id);
        else if (kinds.find_first_not_of('s') == std::string::npos) (void)FormatText(id, "a", "b", "c", "d", "e", "f", "g", "h");
        else if (kinds.find_first_not_of('d') == std::string::npos) (void)FormatText(id, 1, 2, 3, 4, 5, 6, 7, 8);
    }
    SetTranslation("", false);
    return 0;
}
