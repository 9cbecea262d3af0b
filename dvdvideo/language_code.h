#pragma once
// The language codes a DVD's attribute tables hold: two lower-case letters of
// ISO 639-1. Sources name languages in ISO 639-2 (FFmpeg's `language` tag:
// "eng", "ger" or "deu"), in ISO 639-1 ("de", a subtitle file's "film.de.srt")
// or not at all.

#include <string>

namespace lumivale {

// The two-letter code of `tag` (two or three letters, any case), or empty
// when it names no language we know ("und", "mis", "zxx" and unknown codes).
std::string DvdLanguageCode(const std::string& tag);

// The language a subtitle file's name gives before its extension
// ("film.de.srt", "film.ger.sub"), or empty.
std::string LanguageOfFileName(const std::string& path);

}  // namespace lumivale
