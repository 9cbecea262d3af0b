// The slide compositor on real pictures: fitting, pan/zoom motions, every
// transition's start and end, the "Auto" cycles and the failure paths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "slideshow/image_fx.h"
#include "slideshow/transitions.h"
#include "tests/common/ffmpeg_pictures.h"

using namespace lumivale;
using namespace lumivale::test;

namespace {

uint8_t LumaAt(const CYUV420Image& p, int x, int y) { return p.Y[y * p.lumaStride + x]; }

bool SamePicture(const CYUV420Image& a, const CYUV420Image& b) {
    return a.totalSize == b.totalSize && std::memcmp(a.Y, b.Y, size_t(a.totalSize)) == 0;
}

// The cleared picture is Y 0; a black photo area converts to Y 16.
bool IsBlack(const CYUV420Image& p, int blackLevel = 0) {
    for (int i = 0; i < p.lumaSize; ++i)
        if (p.Y[i] > blackLevel) return false;
    for (int i = 0; i < p.chromaSize; ++i)
        if (p.Cb[i] != 128 || p.Cr[i] != 128) return false;
    return true;
}

double MeanLumaDiff(const CYUV420Image& a, const CYUV420Image& b) {
    double sum = 0;
    for (int i = 0; i < a.lumaSize; ++i) sum += std::abs(int(a.Y[i]) - int(b.Y[i]));
    return sum / a.lumaSize;
}

// Of the luma pixels where the two pictures differ, the share that shows `to`.
double ShareOfTo(const CYUV420Image& out, const CYUV420Image& from, const CYUV420Image& to) {
    int differing = 0, fromTo = 0;
    for (int i = 0; i < out.lumaSize; ++i) {
        if (from.Y[i] == to.Y[i]) continue;
        ++differing;
        if (out.Y[i] == to.Y[i]) ++fromTo;
    }
    return differing ? double(fromTo) / differing : 0;
}

// A copy of a picture, kept while the compositor draws on.
struct Snapshot {
    explicit Snapshot(const CYUV420Image& p) {
        pic.Allocate(p.width, p.height);
        pic.CopyFrom(p);
    }
    CYUV420Image pic;
};

// Photos shared by the tests, made once.
class ImageFxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ok_ = HaveProgram("ffmpeg") &&
              MakePicture("testsrc2=size=160x120", *dir_ / "a.png") &&
              MakePicture("mandelbrot=size=160x120", *dir_ / "b.png") &&
              // Red ring 16 columns / 12 rows wide around a green middle.
              MakePicture("color=red:size=160x120", *dir_ / "ring.png",
                          "-vf drawbox=x=16:y=12:w=128:h=96:color=lime:t=fill");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg is needed to make the test photos";
    }
    static std::string Photo(const char* name) { return *dir_ / name; }
    static TempDir* dir_;
    static bool ok_;
};
TempDir* ImageFxTest::dir_ = nullptr;
bool ImageFxTest::ok_ = false;

}  // namespace

TEST(ImageFxNames, TablesLookUpEveryNameAndRejectOthers) {
    int transitions = 0;
    for (const TransitionEntry* e = kTransitions; e->name; ++e, ++transitions) {
        EXPECT_EQ(LookupTransition(e->name), e->id);
        EXPECT_STREQ(TransitionName(e->id), e->name);
    }
    EXPECT_EQ(transitions, 36);  // "Auto" and the 35 named drawings
    EXPECT_STREQ(kTransitions[0].name, "Auto");
    // The two unnamed swings draw, but a project cannot name them.
    for (int32_t id : {42, 43}) {
        ASSERT_NE(FindTransition(id), nullptr);
        EXPECT_NE(FindTransition(id)->render, nullptr);
        EXPECT_EQ(TransitionName(id), nullptr);
    }
    EXPECT_EQ(LookupTransition("SwinOut"), 37);
    EXPECT_EQ(LookupTransition("ClockWipe"), 27);
    int motions = 0;
    for (const FxName* e = kPanZoomNames; e->name; ++e, ++motions) EXPECT_EQ(LookupPanZoom(e->name), e->id);
    EXPECT_EQ(motions, 17);
    EXPECT_EQ(LookupPanZoom("ZoomOut from LowerRight"), 15);
    for (const char* bad : {"", "boxin", "BoxIn ", "Zoomin", "None"}) {
        EXPECT_EQ(LookupTransition(bad), -1) << bad;
        EXPECT_EQ(LookupPanZoom(bad), -1) << bad;
    }
}

TEST(ImageFxBlend, RoundsToNearestAndClampsAlpha) {
    CYUV420Image a, b, out;
    ASSERT_TRUE(a.Allocate(4, 2) && b.Allocate(4, 2) && out.Allocate(4, 2));
    std::memset(a.Y, 10, size_t(a.totalSize));
    std::memset(b.Y, 11, size_t(b.totalSize));
    Blend(a, b, 0.5, out);  // 10.5 rounds up
    EXPECT_EQ(out.Y[0], 11);
    EXPECT_EQ(out.Cr[1], 11);
    Blend(a, b, 0.25, out);  // 10.25 rounds down
    EXPECT_EQ(out.Cb[0], 10);
    Blend(a, b, 7.0, out);
    EXPECT_TRUE(SamePicture(out, b));
    Blend(a, b, -1.0, out);
    EXPECT_TRUE(SamePicture(out, a));
}

TEST(ImageFxFrames, CountsFramesByTheFrameSizesRate) {
    const struct {
        int height;
        double show, transition;
        int showFrames, transitionFrames;
    } cases[] = {
        {480, 5, 2, 149, 59},  // 29.97 whatever rate is given
        {576, 5, 2, 125, 50},
        {288, 1, 1, 25, 25},
        {240, 0, 0, 1, 1},     // each phase lasts at least one frame
        {480, 0.01, 0.5, 1, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        CImageFx fx;
        ASSERT_EQ(fx.Setup(720, c.height, 20.0), 1);
        EXPECT_EQ(fx.CountFrames(nullptr, nullptr, c.show, c.transition, 0), c.showFrames + c.transitionFrames);
        EXPECT_EQ(fx.ShowFrames(), c.showFrames);
        EXPECT_EQ(fx.TransitionFrames(), c.transitionFrames);
    }
    CImageFx fx;
    EXPECT_EQ(fx.Setup(721, 480, 25), 0);
    EXPECT_EQ(fx.Setup(0, 0, 25), 0);
    // Used before a successful set-up: nothing to draw, and no crash.
    EXPECT_EQ(fx.BeginSlide("a.png", "b.png", 0, 0, 0, 1, 1), 0);
    EXPECT_TRUE(fx.FrameAt().Empty());
}

TEST(ImageFxFrames, CountedSlidesShowTheirPicturesAndIgnoreMismatchedOnes) {
    CImageFx fx;
    ASSERT_EQ(fx.Setup(64, 48, 29.97), 1);
    CYUV420Image grey, wrongSize;
    ASSERT_TRUE(grey.Allocate(64, 48) && wrongSize.Allocate(32, 24));
    std::memset(grey.Y, 99, size_t(grey.lumaSize));
    std::memset(wrongSize.Y, 99, size_t(wrongSize.lumaSize));
    // Counting only: the from picture stands still through the show phase.
    const int total = fx.CountFrames(&grey, nullptr, 0.1, 0.1, kBlend);
    EXPECT_TRUE(SamePicture(fx.FrameAt(), grey));
    for (int i = 1; i < total - 1; ++i) fx.FrameAt();
    EXPECT_TRUE(IsBlack(fx.FrameAt()));  // a missing "to" is black
    fx.CountFrames(&wrongSize, &wrongSize, 0.1, 0.1, kBlend);
    EXPECT_TRUE(IsBlack(fx.FrameAt()));
}

TEST_F(ImageFxTest, FitsPhotosWithTheTwoPixelRule) {
    const struct {
        int w, h;
        int firstColumn, lastColumn, firstRow, lastRow;  // the photo's extent in a 720 x 480 frame
    } cases[] = {
        {1440, 960, 0, 719, 0, 479},   // the frame's proportions fill it
        {719, 480, 0, 719, 0, 479},    // one column short: stretched
        {720, 479, 0, 719, 0, 479},    // one row short: stretched
        {718, 480, 1, 718, 0, 479},    // two columns short: black edges
        {640, 480, 40, 679, 0, 479},
        {720, 240, 0, 719, 120, 359},
        {300, 900, 280, 439, 0, 479},  // portrait: 160 columns in the middle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = Photo("white.png");
        // Scaled in RGB so that odd sizes survive (the colour source itself is 4:2:0).
        ASSERT_TRUE(MakePicture("color=white:size=16x16,format=rgb24,scale=" + std::to_string(c.w) + ":" +
                                    std::to_string(c.h) + ":flags=neighbor",
                                path));
        CImageFx fx;
        ASSERT_EQ(fx.Setup(720, 480, 29.97), 1);
        fx.BeginSlide(path, "", kTransitionNone, kPanZoomNone, kPanZoomNone, 1, 1);
        const CYUV420Image& pic = fx.FrameAt();
        auto white = [&](int x, int y) { return LumaAt(pic, x, y) == 235; };
        auto black = [&](int x, int y) { return LumaAt(pic, x, y) == 16; };
        for (int x = 0; x < 720; ++x) {
            const bool inside = x >= c.firstColumn && x <= c.lastColumn;
            ASSERT_TRUE(inside ? white(x, 240) : black(x, 240)) << "column " << x;
        }
        for (int y = 0; y < 480; ++y) {
            const bool inside = y >= c.firstRow && y <= c.lastRow;
            ASSERT_TRUE(inside ? white(360, y) : black(360, y)) << "row " << y;
        }
    }
}

TEST_F(ImageFxTest, MotionsMoveTheWindowAcrossThePhoto) {
    // Column 4 and column 155 of the middle row: red while the photo's edge
    // ring is in view, green once the window has moved or zoomed past it.
    const struct {
        int32_t type;
        int column;
        bool redFirst, redLast;
    } cases[] = {
        {kZoomIn, 4, true, false},   // starts on the whole photo, ends at 80 %
        {kZoomOut, 4, false, true},
        {kPanLeft, 4, true, false},
        {kPanLeft, 155, false, true},
        {kPanRight, 4, false, true},
        {kPanRight, 155, true, false},
        {8, 4, true, false},         // "ZoomIn to UpperLeft": the window closes on the bottom right
        {8, 155, true, true},
        {11, 4, true, true},         // "ZoomIn to LowerRight": on the top left
        {11, 155, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(PanZoomName(c.type)) + " column " + std::to_string(c.column));
        CImageFx fx;
        ASSERT_EQ(fx.Setup(160, 120, 29.97), 1);
        const int total = fx.BeginSlide(Photo("ring.png"), "", kTransitionNone, c.type, kPanZoomNone, 1, 0.1);
        ASSERT_EQ(fx.ShowFrames(), 29);
        ASSERT_EQ(total, 31);
        auto isRed = [&](const CYUV420Image& p) {
            const int y = LumaAt(p, c.column, 60);
            EXPECT_TRUE(std::abs(y - 81) < 8 || std::abs(y - 144) < 8) << y;  // pure red or green
            return std::abs(y - 81) < 8;
        };
        EXPECT_EQ(isRed(fx.FrameAt()), c.redFirst);
        for (int i = 1; i < 28; ++i) fx.FrameAt();
        EXPECT_EQ(isRed(fx.FrameAt()), c.redLast);
    }
}

TEST_F(ImageFxTest, ZoomInStartsOnTheWholeFittedPhoto) {
    CImageFx still, zoom;
    ASSERT_EQ(still.Setup(160, 120, 29.97), 1);
    ASSERT_EQ(zoom.Setup(160, 120, 29.97), 1);
    still.BeginSlide(Photo("a.png"), "", kTransitionNone, kPanZoomNone, kPanZoomNone, 1, 1);
    zoom.BeginSlide(Photo("a.png"), "", kTransitionNone, kZoomIn, kPanZoomNone, 1, 1);
    Snapshot whole(still.FrameAt());
    // Only the light blur of the motion path separates the two.
    EXPECT_LT(MeanLumaDiff(zoom.FrameAt(), whole.pic), 4.0);
    for (int i = 1; i < 28; ++i) zoom.FrameAt();
    EXPECT_GT(MeanLumaDiff(zoom.FrameAt(), whole.pic), 15.0);
}

TEST_F(ImageFxTest, EveryTransitionRunsFromTheFirstPictureToTheNextWhole) {
    CImageFx fx;
    ASSERT_EQ(fx.Setup(160, 120, 29.97), 1);
    std::vector<int32_t> types;
    for (const TransitionEntry* e = kTransitions; e->id != -1; ++e)
        if (e->render) types.push_back(e->id);
    std::FILE* sheet = std::fopen("transition_contact_sheet.yuv", "wb");
    ASSERT_NE(sheet, nullptr);
    for (int32_t type : types) {
        const char* name = TransitionName(type);
        SCOPED_TRACE(name ? name : std::to_string(type));
        fx.BeginSlide(Photo("a.png"), Photo("b.png"), type, kPanZoomNone, kPanZoomNone, 1, 1);
        Snapshot from(fx.FrameAt());
        Snapshot to(fx.RenderTransition(type, 1.0));
        // The picture after the last transition picture is the next slide's first.
        for (int i = 1; i < fx.TotalFrames() - 1; ++i) fx.FrameAt();
        Snapshot last(fx.FrameAt());
        if (type != kFadeInOut) {
            EXPECT_GT(ShareOfTo(to.pic, from.pic, last.pic), 0.995);
        }
        EXPECT_LT(ShareOfTo(fx.RenderTransition(type, 0.0), from.pic, last.pic), 0.01);
        const CYUV420Image& half = fx.RenderTransition(type, 0.5);
        std::fwrite(half.Y, 1, size_t(half.totalSize), sheet);
        if (type == kFadeInOut) {
            EXPECT_TRUE(IsBlack(half));
        } else if (type == kBlend || (type >= 32 && type <= 34) || type >= 36) {
            // Mixed or shifted: halfway is far from both pictures.
            const double apart = MeanLumaDiff(last.pic, from.pic);
            EXPECT_GT(MeanLumaDiff(half, from.pic), 0.2 * apart);
            EXPECT_GT(MeanLumaDiff(half, last.pic), 0.2 * apart);
        } else {
            const double share = ShareOfTo(half, from.pic, last.pic);
            EXPECT_GT(share, 0.05);
            EXPECT_LT(share, 0.95);
        }
    }
    std::fclose(sheet);
    // One picture of every transition halfway, to look at.
    EXPECT_TRUE(Ffmpeg("-f rawvideo -pix_fmt yuv420p -s 160x120 -i transition_contact_sheet.yuv "
                       "-vf tile=6x7 -frames:v 1 transition_contact_sheet.png"));
    std::remove("transition_contact_sheet.yuv");
}

TEST_F(ImageFxTest, AutoFollowsItsCycles) {
    // Slide k of an "Auto" show must draw what the explicit types of the two
    // cycles give for k; its last picture is the next slide's first.
    const int32_t motions[8] = {0, 4, 2, 6, 1, 7, 3, 5};
    const int32_t transitions[16] = {0, 1, 2, 3, 4, 5, 27, 29, 23, 24, 28, 30, 10, 11, 13, 16};
    CImageFx autoFx, fixedFx;
    ASSERT_EQ(autoFx.Setup(160, 120, 29.97), 1);
    ASSERT_EQ(fixedFx.Setup(160, 120, 29.97), 1);
    std::unique_ptr<Snapshot> previousLast;
    for (int k = 0; k < 17; ++k) {
        SCOPED_TRACE(k);
        const std::string now = Photo(k % 2 ? "b.png" : "a.png"), next = Photo(k % 2 ? "a.png" : "b.png");
        autoFx.BeginSlide(now, next, kTransitionAuto, kPanZoomAuto, kPanZoomAuto, 0.2, 0.2);
        fixedFx.BeginSlide(now, next, transitions[k % 16], motions[k % 8], motions[(k + 1) % 8], 0.2, 0.2);
        const int total = autoFx.TotalFrames();
        ASSERT_EQ(total, 10);
        for (int i = 0; i < total; ++i) {
            Snapshot a(autoFx.FrameAt());
            EXPECT_TRUE(SamePicture(a.pic, fixedFx.FrameAt())) << "frame " << i;
            if (i == 0 && previousLast) {
                EXPECT_TRUE(SamePicture(a.pic, previousLast->pic));
            }
            if (i == total - 1) previousLast = std::make_unique<Snapshot>(a.pic);
        }
    }
}

TEST_F(ImageFxTest, MissingPhotosGiveBlackAndNoTransitionGivesBlackPictures) {
    CImageFx fx;
    ASSERT_EQ(fx.Setup(160, 120, 29.97), 1);
    // A slide with a good photo first, so that nothing of it may linger.
    fx.BeginSlide(Photo("a.png"), Photo("b.png"), kBlend, kZoomIn, kZoomIn, 0.1, 0.1);
    for (int i = 0; i < fx.TotalFrames(); ++i) fx.FrameAt();
    // Broken current photo, no next photo (the last slide), no transition.
    TempDir dir;
    WriteFileText(dir / "broken.jpg", "\xFF\xD8\xFF not really a photo");
    const int total = fx.BeginSlide(dir / "broken.jpg", "", kTransitionNone, kZoomIn, kZoomIn, 0.2, 0.2);
    for (int i = 0; i < total; ++i) EXPECT_TRUE(IsBlack(fx.FrameAt(), 16)) << "frame " << i;
    // A good photo going to a missing next one ends in black.
    fx.BeginSlide(Photo("b.png"), dir / "absent.png", kFadeInOut, kPanZoomAuto, kZoomOut, 0.2, 0.2);
    EXPECT_FALSE(IsBlack(fx.FrameAt()));
    for (int i = 1; i < fx.TotalFrames() - 1; ++i) fx.FrameAt();
    EXPECT_TRUE(IsBlack(fx.FrameAt(), 16));
}

TEST_F(ImageFxTest, UnknownTransitionIdsFadeThroughBlack) {
    CImageFx fx;
    ASSERT_EQ(fx.Setup(160, 120, 29.97), 1);
    for (int32_t id : {25, 26, 35, 38, 41, 44, 998, 1000, -2}) {
        SCOPED_TRACE(id);
        fx.BeginSlide(Photo("a.png"), Photo("b.png"), id, kPanZoomNone, kPanZoomNone, 1, 1);
        EXPECT_TRUE(IsBlack(fx.RenderTransition(id, 0.5)));
        EXPECT_FALSE(IsBlack(fx.RenderTransition(id, 0.25)));
    }
}
