// The language a title's sound is given: the source's own tag wins, then
// --audio-language, then the program's language; lsdvd reads it back.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::Quote;
using test::TempDir;

TEST(SoundLanguage, SourceTagThenSettingThenProgramLanguage) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir dir;
    const std::string clip = "ffmpeg -v error -y -f lavfi -i color=c=black:size=320x240:rate=25 -f lavfi -i "
                             "sine=sample_rate=48000 -t 1 -c:v mpeg4 -c:a aac ";
    auto r = test::Run(clip + Quote(dir / "plain.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = test::Run(clip + "-metadata:s:a:0 language=ger " + Quote(dir / "german.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = test::Run(clip + "-metadata:s:a:0 language=und " + Quote(dir / "unknown.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;

    struct Case {
        const char* source;
        const char* options;  // before and after the command
        const char* language;
    } cases[] = {
        {"german.mkv", "video --audio-language fr", "de"},
        {"unknown.mkv", "video --audio-language fr", "fr"},
        {"plain.mkv", "video", "en"},
        {"plain.mkv", "--language German video", "de"},
        {"plain.mkv", "--language German video --audio-language it", "it"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A configuration folder of its own: no language chosen before, and
        // a locale that names none.
        const std::string config = dir / ("config" + std::to_string(++n));
        const std::string out = dir / ("dvd" + std::to_string(n));
        r = test::Run("XDG_CONFIG_HOME=" + Quote(config) + " LANG=C LC_ALL=C " +
                      Quote(test::BuiltProgram("lumivale")) + " " + c.options + " " + Quote(dir / c.source) +
                      " -o " + Quote(out) + " --yes 2>&1");
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
        r = test::Run("lsdvd -a " + Quote(out) + " 2>/dev/null");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(Audio: 1, Language: (\w+))"))) << r.output;
        EXPECT_EQ(m[1].str(), c.language) << c.source << " with " << c.options;
    }
}

}  // namespace
}  // namespace lumivale
