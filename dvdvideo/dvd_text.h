#pragma once
// User messages with one "%s" filled in.

#include <string>

#include "core/ui_text.h"

namespace lumivale {

inline std::string FormatText(int id, const std::string& arg) {
    const std::string pattern = GetText(id);
    const size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + arg + pattern.substr(at + 2);
}

}  // namespace lumivale
