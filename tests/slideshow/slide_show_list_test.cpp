// The slide-show list model: new rows, status texts, the auto sync with the
// music, and the slide source filled from the lists.

#include "slideshow/slide_show_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "slideshow/image_fx.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/wav_writer.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

using test::TempDir;

// A 48 kHz stereo WAV file of `seconds` of a quiet tone.
void WriteWav(const std::string& path, double seconds) {
    CWavWriter wav;
    ASSERT_NE(wav.Open(path), 0) << wav.ErrorText();
    std::vector<uint8_t> pcm(static_cast<size_t>(seconds * 48000) * 4, 0);
    for (size_t i = 0; i < pcm.size(); i += 4) pcm[i + 1] = (i / 4) % 100 < 50 ? 0x10 : 0xF0;
    ASSERT_NE(wav.Write(pcm.data(), static_cast<int>(pcm.size())), 0);
    ASSERT_NE(wav.Close(), 0) << wav.ErrorText();
}

TEST(SlideShowList, NewRowsTakeTheDefaultsAndTheStatusLineAddsThem) {
    CSlideShowList list;
    for (const char* p : {"/photos/a b.jpg", "/photos/ü.png", "c.bmp"}) ASSERT_TRUE(list.AddPhoto(p));
    ASSERT_EQ(list.PhotoCount(), 3u);
    const CSlideShowList::PhotoRow expected = {"a b.jpg", "5", "2", "999", "999", "NONE", "/photos/a b.jpg"};
    EXPECT_EQ(list.Photo(0), expected);
    EXPECT_EQ(list.PhotoText(1, kColName), "ü.png");
    EXPECT_EQ(list.PhotoText(2, kColName), "c.bmp");
    EXPECT_EQ(list.TotalSeconds(), 21);
    EXPECT_EQ(list.TotalStatusText(), "Total 3 photos, total time: 00:00:21");

    EXPECT_EQ(list.CurrentPhotoText(-1), "Current Photo: None");
    EXPECT_EQ(list.CurrentPhotoText(3), "Current Photo: None");
    EXPECT_EQ(list.CurrentPhotoText(0),
              "Current Photo: ShowTime 5, KenBurns Effect: Auto, Transition: Auto, Transition Length 2, Narration No");
    // An id without a name shows as "None"; a narration path shows as "Yes".
    ASSERT_TRUE(list.SetShowTime(1, 12));
    ASSERT_TRUE(list.SetTransitionTime(1, 3));
    ASSERT_TRUE(list.SetTransitionType(1, 42));
    ASSERT_TRUE(list.SetPanZoomType(1, kPanLeft));
    ASSERT_TRUE(list.SetNarration(1, "/photos/ü.wav"));
    EXPECT_EQ(list.CurrentPhotoText(1),
              "Current Photo: ShowTime 12, KenBurns Effect: PanLeft, Transition: None, Transition Length 3, Narration Yes");
    EXPECT_EQ(list.TotalSeconds(), 7 + 15 + 7);
    ASSERT_TRUE(list.SetNarration(1, ""));
    EXPECT_EQ(list.PhotoText(1, kColNarration), "NONE");
    EXPECT_FALSE(list.SetShowTime(3, 1));

    ASSERT_TRUE(list.RemovePhoto(0));
    EXPECT_EQ(list.PhotoText(0, kColName), "ü.png");
    list.RemoveAllPhotos();
    EXPECT_EQ(list.TotalStatusText(), "Total 0 photos, total time: 00:00:00");
}

TEST(SlideShowList, ListsStopAtTheirCapacity) {
    CSlideShowList list;
    for (int i = 0; i < kMaxSlides; ++i) ASSERT_TRUE(list.AddPhoto("/p" + std::to_string(i) + ".jpg"));
    EXPECT_FALSE(list.AddPhoto("/one-too-many.jpg"));
    for (int i = 0; i < kMaxMusicFiles; ++i) ASSERT_TRUE(list.AddMusic("/m.mp3", 61));
    EXPECT_FALSE(list.AddMusic("/m.mp3", 61));
    EXPECT_EQ(list.Music(0)[kColMusicDuration], "00:01:01");
    EXPECT_EQ(list.MusicSeconds(), 99 * 61);
}

TEST(SlideShowList, TimesAreReadAsDecimalNumbersAndBounded) {
    struct Case {
        const char* text;
        int value;
    };
    for (const Case& c : std::vector<Case>{{"3.5", 3}, {"abc", 0}, {"", 0}, {" -7", -7}, {"+12x", 12},
                                           {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}})
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;

    CSlideShowList list;
    list.AddPhoto("/a.jpg");
    list.SetPhotoText(0, kColShowTime, "-4");
    list.SetPhotoText(0, kColTransitionTime, "99999999999");
    EXPECT_EQ(list.ShowSeconds(0), 0);
    EXPECT_EQ(list.TransitionSeconds(0), kMaxPhaseSeconds);
}

TEST(SlideShowList, AutoSyncSpreadsTheMusicOverTheFreeRows) {
    CSlideShowList list;
    for (int i = 0; i < 3; ++i) list.AddPhoto("/p.jpg");
    std::string message;
    EXPECT_FALSE(list.AutoSyncWithMusic(&message));  // no music: nothing happens
    EXPECT_TRUE(message.empty());

    list.AddMusic("/music.mp3", 100);
    ASSERT_TRUE(list.AutoSyncWithMusic(&message));
    EXPECT_EQ(message, "Now the slide show is synced with the background music.");
    // q = 94 / 3: the carried rounding gives 31, 32, 31 and 100 s in all.
    EXPECT_EQ(list.PhotoText(0, kColShowTime), "31");
    EXPECT_EQ(list.PhotoText(1, kColShowTime), "32");
    EXPECT_EQ(list.PhotoText(2, kColShowTime), "31");
    EXPECT_EQ(list.TotalSeconds(), 100);

    // A narrated row keeps its times and its whole length is taken off.
    list.SetNarration(1, "/p.wav");
    list.SetShowTime(1, 10);
    ASSERT_TRUE(list.AutoSyncWithMusic());
    EXPECT_EQ(list.PhotoText(1, kColShowTime), "10");
    EXPECT_EQ(list.ShowSeconds(0) + list.ShowSeconds(2), 100 - 12 - 4);
    EXPECT_EQ(list.TotalSeconds(), 100);

    // No free row, or music too short for the transitions: nothing happens.
    CSlideShowList narrated = list;
    for (size_t i = 0; i < 3; ++i) narrated.SetNarration(i, "/n.wav");
    EXPECT_FALSE(narrated.AutoSyncWithMusic());
    EXPECT_EQ(narrated.PhotoText(0, kColShowTime), list.PhotoText(0, kColShowTime));

    CSlideShowList shortMusic;
    for (int i = 0; i < 3; ++i) shortMusic.AddPhoto("/p.jpg");
    shortMusic.AddMusic("/short.mp3", 8);  // 8 - 6 = 2 s for three rows: q < 1
    EXPECT_FALSE(shortMusic.AutoSyncWithMusic());
    EXPECT_EQ(shortMusic.PhotoText(0, kColShowTime), "5");
}

TEST(SlideShowList, NarrationLongerThanTheShowTimeRaisesIt) {
    CSlideShowList list;
    list.AddPhoto("/a.jpg");
    EXPECT_TRUE(list.FitShowTimeToNarration(0, 9.6));
    EXPECT_EQ(list.PhotoText(0, kColShowTime), "9");
    EXPECT_FALSE(list.FitShowTimeToNarration(0, 3.0));
    EXPECT_EQ(list.PhotoText(0, kColShowTime), "9");
}

TEST(SlideShowList, FillsTheSourceInListOrder) {
    TempDir dir;
    WriteWav(dir / "narration.wav", 1.5);
    WriteWav(dir / "music.wav", 4.0);

    CSlideShowList list;
    list.AddPhoto(dir / "missing-1.jpg");
    list.AddPhoto(dir / "missing-2.jpg");
    list.AddPhoto(dir / "missing-3.jpg");
    list.SetShowTime(1, 3);
    list.SetTransitionTime(1, 1);
    list.SetTransitionType(2, kBlend);
    list.SetNarration(1, dir / "narration.wav");
    list.SetNarration(2, dir / "no-such-narration.wav");  // no length: left out by the source
    ASSERT_TRUE(list.AddMusicFile(dir / "music.wav"));
    EXPECT_EQ(list.Music(0)[kColMusicDuration], "00:00:04");

    CPhotoSlideSource source;
    source.Setup(720, 480, 30000.0 / 1001);
    list.FillSource(source);
    EXPECT_EQ(source.PhotoCount(), 3);
    EXPECT_EQ(source.NarrationCount(), 1);
    EXPECT_EQ(source.MusicCount(), 1);
    // 5 s + 2 s at 29.97 is 149 + 59 frames; 3 s + 1 s is 89 + 29.
    EXPECT_EQ(source.SlideFrames(0), 208);
    EXPECT_EQ(source.SlideFrames(1), 118);
    EXPECT_EQ(source.TotalFrames(), 208 + 118 + 208);

    // The narration starts with its slide (after slide 0's 208 frames) and
    // pushes the music after it back by its length.
    bool narrationFound = false;
    for (const AudioSegment& s : source.Segments()) {
        if (s.kind != kSegmentNarration) continue;
        narrationFound = true;
        EXPECT_NEAR(s.start, 208 * 10000.0 * 1001 / 30000, 1.0);
        EXPECT_EQ(s.end - s.start, 15000);
    }
    EXPECT_TRUE(narrationFound);
}

// Rows dragged to another place: a table of moves over the rows a..e.
TEST(SlideShowList, MovedRowsLandBeforeTheRowTheyWereDroppedOn) {
    struct Case {
        std::vector<size_t> rows;
        size_t before;
        const char* order;
        size_t first;
    };
    const Case cases[] = {
        {{0}, 3, "bcade", 2},       // down, before d
        {{4}, 0, "eabcd", 0},       // up to the top
        {{1, 3}, 5, "acebd", 3},    // two rows to the end
        {{3, 1}, 0, "bdace", 0},    // given out of order: kept in list order
        {{2}, 2, "abcde", 2},       // dropped on itself
        {{1, 2}, 2, "abcde", 1},    // dropped on one of the moved rows
        {{9, 0}, 99, "bcdea", 4},   // rows and targets outside the list
    };
    for (const Case& c : cases) {
        CSlideShowList list;
        for (char n = 'a'; n <= 'e'; ++n) list.AddPhoto(std::string("/p/") + n);
        list.SetShowTime(0, 9);  // a row's settings move with it
        EXPECT_EQ(list.MovePhotos(c.rows, c.before), c.first) << c.order;
        std::string order;
        for (size_t i = 0; i < list.PhotoCount(); ++i) order += list.PhotoText(i, kColName);
        EXPECT_EQ(order, c.order);
        for (size_t i = 0; i < list.PhotoCount(); ++i)
            EXPECT_EQ(list.ShowSeconds(i), list.PhotoText(i, kColName) == "a" ? 9 : 5);
    }
}

}  // namespace
}  // namespace lumivale
