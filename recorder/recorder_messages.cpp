#include "recorder/recorder_messages.h"

#include <cstdarg>
#include <cstdio>

#include "core/diag_log.h"
#include "core/ui_text.h"

namespace lumivale {

namespace {

// The conversion letters of a printf format, in order ("%3.1f%%" -> "f").
std::string Conversions(const std::string& format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t j = i + 1;
        while (j < format.size() && std::string("-+ #0123456789.lhz").find(format[j]) != std::string::npos)
            ++j;
        if (j < format.size() && format[j] != '%') out += format[j];
        i = j;
    }
    return out;
}

}  // namespace

void CLogOnlyMessages::Show(EMessageBox, const std::string& text) {
    Log("Recorder: %s", text.c_str());
}

std::string FormatText(int id, ...) {
    std::string format = GetText(id);
    const std::string english = EnglishText(id);
    if (Conversions(format) != Conversions(english)) format = english;
    va_list args;
    va_start(args, id);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format.c_str(), args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

}  // namespace lumivale
