// Slide-show project files: save and load give the same lists back, damaged
// files load what they can without trusting their counts, and the length and
// slide source that the video job takes from a project.

#include "slideshow/slide_show_project.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/profile_text.h"
#include "slideshow/image_fx.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_show_list.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using test::ReadFileText;
using test::TempDir;
using test::WriteFileText;

// What a refused load names ("" when it loaded).
std::string Load(const std::string& file, CSlideShowList& list) {
    // The problem record is filled on failure; its text is returned only when Load refuses the
    // file, so an empty result means the project loaded.
    CProjectProblem problem;
    return CSlideShowProject::Load(file, list, nullptr, problem) ? std::string() : problem.what;
}

// Round trip through a saved project: names with blanks, non-ASCII letters, '=' and ']'
// characters, a very long path, a narration and two music rows must all come back unchanged.
TEST(SlideShowProject, SaveAndLoadGiveTheSameLists) {
    TempDir dir;
    const std::string longPath = "/photos/" + std::string(1000, 'x') + ".jpg";  // beyond any 260-byte buffer
    CSlideShowList list;
    list.AddPhoto("/photos/Summer holiday 2024/beach day.jpg");
    list.AddPhoto("/fotos/Größe ü ß 写真.png");
    list.AddPhoto("/odd/a=b]c [x].bmp");
    list.AddPhoto(longPath);
    list.SetShowTime(0, 12);
    list.SetTransitionTime(0, 0);
    list.SetTransitionType(0, kBlend);
    list.SetPanZoomType(0, kPanRight);
    // Minus one for both effect ids is saved and must read back as the same "-1" text in the
    // compared rows.
    list.SetTransitionType(1, -1);
    list.SetPanZoomType(1, -1);
    list.SetNarration(2, "/odd/a=b]c [x].wav");
    // Music lengths of zero: the loaded rows measure their own length, which for these absent
    // files stays zero.
    list.AddMusic("/music/first song.mp3", 0);
    list.AddMusic("/music/zweites Lied ä.ogg", 0);

    const std::string file = dir / "my show.qxs";
    CProjectProblem error;
    ASSERT_TRUE(CSlideShowProject::Save(file, list, error)) << error.what;
    const std::string text = ReadFileText(file);
    // rfind at position 0 checks a prefix: the file starts with two empty lines, then the General
    // section with the ID and both counts, then the first photo section.
    EXPECT_EQ(text.rfind("\n\n[General]\nID=QXPhotoShow\nPhotoCount=4\nMusicCount=2\n\n[Photo1]\n", 0), 0u) << text;
    // Keys of a photo section are written in this order, with a narration-less row saved as NONE
    // and effect ids saved by name.
    EXPECT_NE(text.find("\n[Photo1]\nPath=/photos/Summer holiday 2024/beach day.jpg\nWavePath=NONE\nShowingTime=12\n"
                        "TransitionTime=0\nKenBurns=PanRight\nTransitionType=Blend\n"),
              std::string::npos);
    // The profile reader sees the same values.
    EXPECT_EQ(ReadProfileString(file, "Photo4", "Path", ""), longPath);
    // The profile reader must split at the first '=' only and not treat the ']' in the value as a
    // section end.
    EXPECT_EQ(ReadProfileString(file, "Photo3", "Path", ""), "/odd/a=b]c [x].bmp");
    EXPECT_EQ(ReadProfileString(file, "Music2", "Path", ""), "/music/zweites Lied ä.ogg");

    CSlideShowList loaded;
    // A row already in the target list: equal counts after loading show that Load replaces the
    // lists rather than appending to them.
    loaded.AddPhoto("/left-over.jpg");
    ASSERT_EQ(Load(file, loaded), "");
    ASSERT_EQ(loaded.PhotoCount(), list.PhotoCount());
    for (size_t i = 0; i < list.PhotoCount(); ++i) EXPECT_EQ(loaded.Photo(i), list.Photo(i)) << "row " << i;
    ASSERT_EQ(loaded.MusicCount(), 2u);
    EXPECT_EQ(loaded.Music(0)[kColMusicPath], "/music/first song.mp3");
    EXPECT_EQ(loaded.Music(1)[kColMusicName], "zweites Lied ä.ogg");
    EXPECT_EQ(loaded.Music(1)[kColMusicDuration], "00:00:00");  // no such file: no length

    // Saving again over the project replaces it whole and leaves no temporary file.
    loaded.RemovePhoto(0);
    // The second save overwrites an existing project, so the count drops from 4 to 3.
    ASSERT_TRUE(CSlideShowProject::Save(file, loaded, error)) << error.what;
    EXPECT_EQ(ReadProfileInt(file, "General", "PhotoCount", -1), 3);
    // Exactly one entry left in the folder: only the project file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(SlideShowProject, EffectIdsWithoutANameReadBackAsMinusOne) {
    TempDir dir;
    CSlideShowList list;
    list.AddPhoto("/a.jpg");
    list.AddPhoto("/b.jpg");
    // Ids 42, 43 and 77 have no effect name, so they cannot be written by name.
    list.SetTransitionType(0, 42);
    list.SetTransitionType(1, 43);
    list.SetPanZoomType(0, 77);
    const std::string file = dir / "ids.qxs";
    CProjectProblem error;
    ASSERT_TRUE(CSlideShowProject::Save(file, list, error));
    // An unnamed transition id is written as None.
    EXPECT_EQ(ReadProfileString(file, "Photo1", "TransitionType", ""), "None");
    CSlideShowList loaded;
    ASSERT_EQ(Load(file, loaded), "");
    // None and an unknown name both read back as -1; row 1's pan-zoom was never set and keeps the
    // default 999.
    EXPECT_EQ(loaded.PhotoText(0, kColTransitionType), "-1");
    EXPECT_EQ(loaded.PhotoText(1, kColTransitionType), "-1");
    EXPECT_EQ(loaded.PhotoText(0, kColPanZoomType), "-1");
    EXPECT_EQ(loaded.PhotoText(1, kColPanZoomType), "999");
}

TEST(SlideShowProject, APathWithALineBreakIsRefusedAndTheOldFileKept) {
    TempDir dir;
    const std::string file = dir / "keep.qxs";
    // Existing contents that a refused save must leave as they are.
    WriteFileText(file, "old");
    CSlideShowList list;
    list.AddPhoto("/a\nb.jpg");
    CProjectProblem error;
    EXPECT_FALSE(CSlideShowProject::Save(file, list, error));
    EXPECT_EQ(error.code, CProjectProblem::ECode::kPathHasLineBreak);
    // The reported text contains the offending path itself, line break included.
    EXPECT_NE(error.what.find('\n'), std::string::npos) << error.what;  // the value that holds it
    EXPECT_EQ(ReadFileText(file), "old");

    CSlideShowList ok;
    ok.AddPhoto("/a.jpg");
    // A folder that does not exist makes the write fail with kCannotWrite, and the text names the
    // target path.
    EXPECT_FALSE(CSlideShowProject::Save(dir / "no-such-folder/x.qxs", ok, error));
    EXPECT_EQ(error.code, CProjectProblem::ECode::kCannotWrite);
    EXPECT_NE(error.what.find("no-such-folder/x.qxs"), std::string::npos) << error.what;
}

// Damaged and hand-made projects: what each loads.
TEST(SlideShowProject, DamagedFilesLoadWhatTheyCanWithoutTrustingCounts) {
    // One hand-written project: whether Load accepts it, and how many photo and music rows it must
    // give.
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        size_t photos;
        size_t music;
    };
    const std::string head = "[General]\nID=QXPhotoShow\n";
    // An ID must match exactly, with no suffix and no leading blank; a file with the right ID but
    // no counts loads as an empty show.
    const std::vector<Case> cases = {
        {"wrong id", "[General]\nID=QXPhotoShow2\nPhotoCount=1\n\n[Photo1]\nPath=/a.jpg\n", false, 0, 0},
        {"id with a blank", "[General]\nID= QXPhotoShow\nPhotoCount=1\n", false, 0, 0},
        {"no id", "[General]\nPhotoCount=1\n", false, 0, 0},
        {"empty file", "", false, 0, 0},
        {"no counts", head, true, 0, 0},
        // A count a show can hold gives the slides, a missing section a
        // black one; a count past that is damage: the sections are the photos.
        {"more photos than sections", head + "PhotoCount=5\n\n[Photo1]\nPath=/a.jpg\n", true, 5, 0},
        {"huge counts", head + "PhotoCount=4000000000\nMusicCount=2147483647\n", true, 0, 0},
        {"counts past the limits", head + "PhotoCount=801\nMusicCount=100\n\n[Music1]\nPath=/m.mp3\n", true, 0, 1},
        {"negative counts", head + "PhotoCount=-3\nMusicCount=-2147483648\n", true, 0, 0},
        {"counts that are not numbers", head + "PhotoCount=many\nMusicCount=\n", true, 0, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string file = dir / "case.qxs";
        WriteFileText(file, c.text);
        CSlideShowList list;
        // A row placed before loading, to see whether a refused load touches the list.
        list.AddPhoto("/kept.jpg");
        const std::string error = Load(file, list);
        EXPECT_EQ(error.empty(), c.loads) << c.name << ": " << error;
        if (!c.loads) {
            EXPECT_NE(error.find(file), std::string::npos) << c.name;
            ASSERT_EQ(list.PhotoCount(), 1u) << c.name;  // a refused file changes nothing
            EXPECT_EQ(list.PhotoText(0, kColPath), "/kept.jpg");
            int seconds = -1;
            CProjectProblem probeError;
            // ProbeLength applies the same ID check and refuses every file that Load refuses.
            EXPECT_FALSE(CSlideShowProject::ProbeLength(file, seconds, probeError)) << c.name;
            continue;
        }
        EXPECT_EQ(list.PhotoCount(), c.photos) << c.name;
        EXPECT_EQ(list.MusicCount(), c.music) << c.name;
    }
    CProjectProblem error;
    CSlideShowList list;
    // A file that cannot be opened is kCannotOpen, distinct from a file that is not a project.
    EXPECT_FALSE(CSlideShowProject::Load(dir / "does-not-exist.qxs", list, nullptr, error));
    EXPECT_EQ(error.code, CProjectProblem::ECode::kCannotOpen);
    EXPECT_NE(error.what.find("does-not-exist.qxs"), std::string::npos);
}

// Files of other programs rely on PhotoCount: a photo it names without a
// section is a black slide of 5 + 2 seconds, and the loss is reported.
TEST(SlideShowProject, PhotosTheCountNamesWithoutASectionAreBlackSlides) {
    const std::string head = "[General]\nID=QXPhotoShow\n";
    const struct {
        std::string text;
        size_t slides;
        int seconds;
        int missing;
    } cases[] = {
        {head + "PhotoCount=3\n[Photo1]\nPath=/a.jpg\nShowingTime=5\nTransitionTime=1\n[Photo3]\nPath=/c.jpg\n"
                "ShowingTime=4\nTransitionTime=2\n",
         3, 19, 1},
        {head + "PhotoCount=10\n", 10, 70, 10},
        {head + "PhotoCount=2\n[Photo1]\nPath=/a.jpg\n[Photo2]\nPath=/b.jpg\n", 2, 14, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string file = dir / "show.qxs";
        WriteFileText(file, c.text);
        CSlideShowList list;
        CProjectProblem problem;
        // The load succeeds even with sections missing; their count is reported in missingPhotos.
        ASSERT_TRUE(CSlideShowProject::Load(file, list, nullptr, problem)) << c.text;
        EXPECT_EQ(list.PhotoCount(), c.slides) << c.text;
        EXPECT_EQ(problem.missingPhotos, c.missing) << c.text;
        int seconds = 0;
        CProjectProblem probe;
        ASSERT_TRUE(CSlideShowProject::ProbeLength(file, seconds, probe));
        EXPECT_EQ(seconds, c.seconds) << c.text;
        if (c.missing > 0) {
            // Every case with a missing photo lacks Photo2, so row 1 is the black slide with an
            // empty path.
            EXPECT_EQ(list.PhotoText(1, kColPath), "") << c.text;  // the first missing one has no picture
            // When photos are missing, the probe's text is the project file name.
            EXPECT_EQ(probe.what, file);
        }
    }
}

TEST(SlideShowProject, MissingKeysTakeTheDefaults) {
    TempDir dir;
    const std::string file = dir / "sparse.qxs";
    WriteFileText(file,
                  "[General]\nID=QXPhotoShow\nPhotoCount=3\nMusicCount=1\n\n"
                  "[Photo1]\nPath=/one.jpg\nShowingTime=3.5\nTransitionTime=x\nKenBurns=ZoomIn and PanLeft\n"
                  "TransitionType=None\n\n"
                  "[Photo3]\nPath=/three.jpg\nKenBurns=Not an effect\n");
    CSlideShowList list;
    ASSERT_EQ(Load(file, list), "");
    // Photo2 has no section: a slide without a picture, of the defaults;
    // Music1 has none either, and no music file is made up.
    ASSERT_EQ(list.PhotoCount(), 3u);
    // Values are kept as text: "3.5" and "x" stay as written; TransitionType None reads as -1 and
    // the KenBurns name reads as id 4.
    const CSlideShowList::PhotoRow first = {"one.jpg", "3.5", "x", "-1", "4", "NONE", "/one.jpg"};
    const CSlideShowList::PhotoRow second = {"", "5", "2", "999", "999", "NONE", ""};
    // An unknown KenBurns name reads as -1, while the absent TransitionType key keeps the default
    // 999.
    const CSlideShowList::PhotoRow third = {"three.jpg", "5", "2", "999", "-1", "NONE", "/three.jpg"};
    EXPECT_EQ(list.Photo(0), first);
    EXPECT_EQ(list.Photo(1), second);
    EXPECT_EQ(list.Photo(2), third);
    EXPECT_EQ(list.ShowSeconds(0), 3);  // 3.5 reads as 3
    // "x" is not a number and reads as 0 seconds.
    EXPECT_EQ(list.TransitionSeconds(0), 0);
    EXPECT_EQ(list.MusicCount(), 0u);

    int seconds = 0;
    CProjectProblem error;
    ASSERT_TRUE(CSlideShowProject::ProbeLength(file, seconds, error)) << error.what;
    // Row 0 gives 3 + 0, the two default rows 5 + 2 each.
    EXPECT_EQ(seconds, 3 + 0 + 7 + 7);
}

// The look-ups follow the profile reader's rules, not a looser reading.
TEST(SlideShowProject, KeysAreFoundByTheProfileRules) {
    TempDir dir;
    const std::string file = dir / "rules.qxs";
    // CRLF line ends, a key with trailing blanks, a longer key starting with Path, a value with a
    // leading blank, a duplicate key, a blank line after a section header and a repeated section.
    WriteFileText(file,
                  "[General]\r\nID \t=QXPhotoShow\r\nPhotoCount=3\r\n\r\n"
                  "[Photo1]\nPathX=/wrong.jpg\nPath = /right.jpg\nPath=/second.jpg\n\n"
                  "[Photo2]\n\nPath=/hidden-by-the-empty-line.jpg\n"
                  "\n[Photo3]\nShowingTime=9\n\n[Photo3]\nShowingTime=1\n");
    CSlideShowList list;
    ASSERT_EQ(Load(file, list), "");
    ASSERT_EQ(list.PhotoCount(), 3u);
    for (int i = 1; i <= 3; ++i) {
        const std::string s = "Photo" + std::to_string(i);
        // Each row must agree with the profile reader's own answer for the same section and key.
        EXPECT_EQ(list.PhotoText(static_cast<size_t>(i - 1), kColPath), ReadProfileString(file, s, "Path", "")) << s;
        EXPECT_EQ(list.PhotoText(static_cast<size_t>(i - 1), kColShowTime), ReadProfileString(file, s, "ShowingTime", "5"))
            << s;
    }
    // The blanks around '=' are dropped from the key side only; the first of two Path keys wins.
    EXPECT_EQ(list.PhotoText(0, kColPath), " /right.jpg");
    // Path after the blank line is not found, so the row has no picture.
    EXPECT_EQ(list.PhotoText(1, kColPath), "");
    // Of two sections with the same name, the first one's value is used.
    EXPECT_EQ(list.PhotoText(2, kColShowTime), "9");
}

TEST(SlideShowProject, LengthAndSourceOfAProject) {
    TempDir dir;
    CSlideShowList list;
    for (int i = 0; i < 10; ++i) list.AddPhoto(dir.Path() + "/p" + std::to_string(i) + ".jpg");
    // An upper-case extension, which IsProjectPath must still accept.
    const std::string file = dir / "ten.QXS";
    CProjectProblem error;
    ASSERT_TRUE(CSlideShowProject::Save(file, list, error));
    int seconds = 0;
    ASSERT_TRUE(CSlideShowProject::ProbeLength(file, seconds, error)) << error.what;
    // Ten default rows of 5 + 2 seconds give 70.
    EXPECT_EQ(seconds, 70);

    CPhotoSlideSource source;
    source.Setup(720, 576, 25.0);
    ASSERT_TRUE(CSlideShowProject::BuildSource(file, source, error)) << error.what;
    EXPECT_EQ(source.PhotoCount(), 10);
    // At 25 frames a second each row is 125 show frames plus 50 transition frames.
    EXPECT_EQ(source.TotalFrames(), 10 * (125 + 50));

    EXPECT_TRUE(CSlideShowProject::IsProjectPath(file));
    EXPECT_TRUE(CSlideShowProject::IsProjectPath("/x/show.qxs"));
    // The extension must end the path; a name with only the letters and no dot does not count.
    EXPECT_FALSE(CSlideShowProject::IsProjectPath("/x/show.qxs.mp4"));
    EXPECT_FALSE(CSlideShowProject::IsProjectPath("qxs"));

    WriteFileText(dir / "not-a-show.qxs", "[General]\nID=Something\n");
    EXPECT_FALSE(CSlideShowProject::BuildSource(dir / "not-a-show.qxs", source, error));
    // BuildSource reports kNotProject for a readable file with a foreign ID.
    EXPECT_EQ(error.code, CProjectProblem::ECode::kNotProject) << error.what;
}

}  // namespace
}  // namespace lumivale
