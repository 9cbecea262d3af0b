#pragma once
// A list of entries separated by ';' in an environment variable: how extra
// stand-in devices (simulated recorders, recorded files playing camcorders)
// are offered for trying a window without the hardware.

#include <cstdlib>
#include <string>
#include <vector>

namespace lumivale::gui {

inline std::vector<std::string> EnvironmentList(const char* variable) {
    std::vector<std::string> out;
    const char* v = std::getenv(variable);
    if (!v) return out;
    const std::string all = v;
    size_t at = 0;
    while (at <= all.size()) {
        const size_t end = all.find(';', at);
        const std::string one = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!one.empty()) out.push_back(one);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

}  // namespace lumivale::gui
