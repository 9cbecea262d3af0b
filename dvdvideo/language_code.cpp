/*
 * Maps a language tag to the two-letter code a DVD's attribute tables store, using one table of
 * three-letter codes beside their two-letter codes, with both ISO 639-2 forms where they differ.
 * DvdLanguageCode lowers the tag and matches it against the column of its length.
 * LanguageOfFileName takes the dot-separated word before a file name's extension and passes it
 * through DvdLanguageCode, so both return empty for anything the table lacks.
 */
#include "dvdvideo/language_code.h"

#include <cctype>
#include <cstring>

namespace lumivale {

namespace {

// ISO 639-2 (bibliographic and terminology forms) to ISO 639-1, for the
// languages DVDs are made in.
struct Pair {
    const char* three;
    const char* two;
};
constexpr Pair kCodes[] = {
    {"alb", "sq"}, {"sqi", "sq"}, {"ara", "ar"}, {"arm", "hy"}, {"hye", "hy"}, {"baq", "eu"}, {"eus", "eu"},
    {"bul", "bg"}, {"cat", "ca"}, {"chi", "zh"}, {"zho", "zh"}, {"cze", "cs"}, {"ces", "cs"}, {"dan", "da"},
    {"dut", "nl"}, {"nld", "nl"}, {"eng", "en"}, {"est", "et"}, {"fin", "fi"}, {"fre", "fr"}, {"fra", "fr"},
    {"geo", "ka"}, {"kat", "ka"}, {"ger", "de"}, {"deu", "de"}, {"gle", "ga"}, {"glg", "gl"}, {"gre", "el"},
    {"ell", "el"}, {"heb", "he"}, {"hin", "hi"}, {"hrv", "hr"}, {"hun", "hu"}, {"ice", "is"}, {"isl", "is"},
    {"ind", "id"}, {"ita", "it"}, {"jpn", "ja"}, {"kor", "ko"}, {"lat", "la"}, {"lav", "lv"}, {"lit", "lt"},
    {"mac", "mk"}, {"mkd", "mk"}, {"may", "ms"}, {"msa", "ms"}, {"nor", "no"}, {"nob", "nb"}, {"nno", "nn"},
    {"per", "fa"}, {"fas", "fa"}, {"pol", "pl"}, {"por", "pt"}, {"rum", "ro"}, {"ron", "ro"}, {"rus", "ru"},
    {"slo", "sk"}, {"slk", "sk"}, {"slv", "sl"}, {"spa", "es"}, {"srp", "sr"}, {"swe", "sv"}, {"tha", "th"},
    {"tur", "tr"}, {"ukr", "uk"}, {"vie", "vi"}, {"wel", "cy"}, {"cym", "cy"},
};

}  // namespace

std::string DvdLanguageCode(const std::string& tag) {
    std::string t;
    for (const char c : tag) {
        // Any non-letter rejects the whole tag, so "en-US" or "eng2" give empty.
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
        t += char(std::tolower(static_cast<unsigned char>(c)));
    }
    // Two letters only when they name a language of the table: a file
    // named "film.hd.srt" is not in a language "hd".
    for (const Pair& p : kCodes)
        if (t == (t.size() == 2 ? p.two : p.three)) return p.two;
    // Reached for unknown codes and for lengths other than two or three, since one- or four-letter
    // tags are compared with the three-letter column; several rows share a two-letter code, and
    // the first match returns it.
    return {};
}

std::string LanguageOfFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t ext = name.find_last_of('.');
    // ext == 0 is a name such as ".srt"; ruling it out also keeps ext - 1 from wrapping. Example:
    // "a/film.de.srt" gives ext 7, dot 4 and the tag "de".
    if (ext == std::string::npos || ext == 0) return {};
    const size_t dot = name.find_last_of('.', ext - 1);
    if (dot == std::string::npos) return {};
    return DvdLanguageCode(name.substr(dot + 1, ext - dot - 1));
}

}  // namespace lumivale
