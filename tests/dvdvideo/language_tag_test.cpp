// Languages of a title's sound and subtitles: the codes sources give (ISO
// 639-2 tags, a subtitle file's name) become the IFO's two-letter codes, and
// a player reads them there.

#include <gtest/gtest.h>

#include <string>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/language_code.h"
#include "dvdvideo/title_set_ifo.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;

// Three-letter tags of either form map to the same code ("ger" and "deu" both give "de"), case is
// folded ("FRE" gives "fr"), and two-letter tags pass through lowercased. An unknown tag, a digit,
// four letters or an empty tag each give an empty string.
TEST(LanguageCode, SourceTagsAndFileNamesBecomeTwoLetterCodes) {
    struct Case {
        const char* tag;
        const char* code;
    };
    const Case tags[] = {{"eng", "en"}, {"ger", "de"}, {"deu", "de"}, {"FRE", "fr"}, {"de", "de"}, {"EN", "en"},
                         {"und", ""},   {"xx", ""},    {"e1", ""},    {"engl", ""}, {"", ""}};
    for (const Case& c : tags) EXPECT_EQ(DvdLanguageCode(c.tag), c.code) << c.tag;
    // The language is the dot-separated part just before the extension in the file's own name. A
    // dot in a directory ("a.b/") does not count, an empty stem (".de.srt") still yields "de", and
    // a part that is not a language ("hd") gives nothing.
    const Case names[] = {{"/tmp/film.de.srt", "de"}, {"film.ger.sub", "de"}, {"a.b/film.srt", ""},
                          {"film.hd.srt", ""},        {".de.srt", "de"},      {"film", ""}};
    for (const Case& c : names) EXPECT_EQ(LanguageOfFileName(c.tag), c.code) << c.tag;
}

TEST(LanguageCode, TheTitleSetIfoCarriesTheLanguages) {
    TitleSetRecord r;
    r.cells.resize(1);
    r.vobus.push_back({0, 0, 1});
    r.vobSectors = 10;
    r.haveAudio = true;
    r.audio = MakeAudioAttributes(4, 0, 2, false);
    r.subpicture = true;
    r.audioLanguage = "fr";
    r.subpictureLanguage = "de";
    const std::vector<uint8_t> ifo = MakeTitleSetIfo(r);
    EXPECT_EQ(ifo[VTSI_MAT::VTS_AUDIO_ATTR], 0x80 | 0x04);  // LPCM, language given
    // The two letters are stored as their plain characters at the code's offset.
    EXPECT_EQ(std::string(ifo.begin() + VTSI_MAT::AUDIO_LANGUAGE_CODE, ifo.begin() + VTSI_MAT::AUDIO_LANGUAGE_CODE + 2), "fr");
    // Unlike the audio byte, the subpicture byte is 0 without a language and only 0x01 with one.
    EXPECT_EQ(ifo[VTSI_MAT::VTS_SUBP_ATTR], 0x01);
    EXPECT_EQ(std::string(ifo.begin() + VTSI_MAT::SUBP_LANGUAGE_CODE, ifo.begin() + VTSI_MAT::SUBP_LANGUAGE_CODE + 2), "de");

    // No language: type 0 and no code, as before.
    r.audioLanguage.clear();
    r.subpictureLanguage.clear();
    const std::vector<uint8_t> plain = MakeTitleSetIfo(r);
    EXPECT_EQ(plain[VTSI_MAT::VTS_AUDIO_ATTR], 0x80);
    // Only the first byte of each code slot is checked.
    EXPECT_EQ(plain[VTSI_MAT::AUDIO_LANGUAGE_CODE], 0);
    EXPECT_EQ(plain[VTSI_MAT::VTS_SUBP_ATTR], 0);
    EXPECT_EQ(plain[VTSI_MAT::SUBP_LANGUAGE_CODE], 0);
}

// lsdvd, which we did not write, reads the subtitle language a file's name
// gave and the sound's language the settings gave.
TEST(LanguageCode, LsdvdReadsTheLanguagesOfABuiltDisc) {
    // The test is skipped when either program is not installed.
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    test::TempDir dir;
    auto r = test::Run("ffmpeg -v error -y -f lavfi -i color=c=black:size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=300:sample_rate=48000 -t 2 -c:v mpeg4 -c:a aac " + Quote(dir / "clip.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;
    test::WriteFileText(dir / "film.de.srt", "1\n00:00:00,500 --> 00:00:01,500\nHallo\n\n");
    r = test::Run(Quote(test::BuiltProgram("lumivale")) + " video -y --audio-language fre --subtitle-language en -s 1:" +
                  Quote(dir / "film.de.srt") + " " + Quote(dir / "clip.mkv") + " -o " + Quote(dir / "dvd"));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto verify = test::VerifyDvd(dir / "dvd");
    EXPECT_EQ(verify.status, 0) << verify.output;
    // 2>&1 lets the search below see whatever lsdvd prints on stderr as well.
    r = test::Run("lsdvd -a -s " + Quote(dir / "dvd") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    // The command line asked for "en", yet "de" is expected: the ".de" in the subtitle file's name
    // takes precedence, while the audio tag "fre" becomes "fr".
    EXPECT_NE(r.output.find("Subtitle: 01, Language: de"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Audio: 1, Language: fr"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace lumivale
