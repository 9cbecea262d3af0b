// The multiplexer's packs as written: headers, interleaving, padding, the
// navigation packs' fields, VOB splitting and failures.

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include <filesystem>

#include "core/progress.h"
#include "dvdvideo/ifo_layout.h"
#include "tests/dvdvideo/dvd_test_util.h"

namespace lumivale {
namespace {

using test::Dsi32;
using test::Packs;
using test::Pci32;
using test::ReadFileBytes;
using test::TempDir;

constexpr int kGops = 6;
constexpr int kPictures = 15;
constexpr int kPictureBytes = 3000;

// What one slide-show build leaves: its result, the error as text, the first VOB's bytes and the
// multiplexer, which is kept so its counters can be queried.
struct Built {
    int ok = 0;
    std::string error;
    std::vector<uint8_t> vob;
    std::unique_ptr<CDVDMplex> mux;
};

// Takes ownership of both raw source pointers, either of which may be null for no audio. A
// splitBytes of 0 leaves the multiplexer's default part size in place.
Built BuildSlide(const std::string& folder, CVideo* video, CAudio* audio, int seconds,
                 int64_t splitBytes = 0, CProgress* progress = nullptr) {
    Built b;
    b.mux = std::make_unique<CDVDMplex>();
    if (splitBytes) b.mux->SetPartSplitBytes(splitBytes);
    b.mux->SetProgress(progress);
    CDVDParams params = test::ParamsFor(folder);
    b.ok = b.mux->BuildFromSlideShow(0, params, std::unique_ptr<CVideo>(video), std::unique_ptr<CAudio>(audio),
                                     seconds);
    // The error is "name detail", or empty when the build reported none.
    b.error = b.mux->Error() ? std::string(DvdErrorName(b.mux->Error().code)) + " " + b.mux->Error().detail : std::string();
    const std::string vob = test::Vob(folder, 1, 1);
    // symlink_status does not follow links, so a VOB that a failure case linked to /dev/full is
    // never read.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(vob))) b.vob = ReadFileBytes(vob);
    return b;
}

TEST(MuxPacks, LpcmTitleLayout) {
    TempDir dir;
    const std::vector<uint8_t> pcm = test::SyntheticPcm(2.5);  // ends before the video
    Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(kGops, kPictures, kPictureBytes),
                         new test::CLpcmSource(pcm), 3);
    ASSERT_TRUE(b.ok) << b.error;
    const auto packs = Packs(b.vob);
    ASSERT_GT(packs.size(), 10u);
    // Every 2048-byte sector of the title is a pack, so the count parsed back must equal the
    // multiplexer's own sector count.
    EXPECT_EQ(b.mux->SectorCount(), packs.size());

    // The title starts with a navigation pack carrying the system header,
    // then the first video packet with PTS, DTS and its P-STD extension.
    EXPECT_TRUE(packs[0].nav && packs[0].systemHeader);
    EXPECT_EQ(packs[1].streamId, 0xE0);
    // 0xC1 means PTS and DTS are present and the PES extension flag is set.
    EXPECT_EQ(packs[1].pesFlags, 0xC1);
    EXPECT_EQ(packs[1].extension, (std::vector<uint8_t>{0x1E, 0x60, 0xE8}));
    // 3003 ticks of the 90 kHz clock is one frame at 30000/1001 frames per second, so this first
    // picture is presented one frame after it is decoded.
    EXPECT_EQ(packs[1].pts - packs[1].dts, 3003u);

    size_t video = 0, audio = 0;
    std::vector<size_t> navs;
    for (size_t i = 0; i < packs.size(); ++i) {
        const auto& p = packs[i];
        EXPECT_EQ(p.systemHeader, p.nav) << i;
        if (i > 0) {
            // The SCR must rise strictly from pack to pack.
            EXPECT_GT(p.scr, packs[i - 1].scr) << i;
        }
        if (p.nav) {
            navs.push_back(i);
            ASSERT_LT(i + 1, packs.size());
            // No audio straight after a navigation pack; the VOBU's first video
            // packet carries PTS and DTS.
            EXPECT_EQ(packs[i + 1].streamId, 0xE0) << i;
            EXPECT_EQ(packs[i + 1].pesFlags & 0xC0, 0xC0) << i;
            EXPECT_EQ(Dsi32(b.vob, i, DSI::NV_PCK_LBN), i);
            EXPECT_EQ(Pci32(b.vob, i, PCI::NV_PCK_LBN), i);
            // The SCR is read from the pack header in 27 MHz units, and the DSI stores it in 90
            // kHz units, hence the division by 300.
            EXPECT_EQ(Dsi32(b.vob, i, DSI::NV_PCK_SCR), uint32_t(p.scr / 300));
        } else if (p.streamId == 0xE0) {
            video += size_t(p.payload);
            if (i > 1 && !packs[i - 1].nav) {
                // A video packet that does not follow a navigation pack carries no timestamps.
                EXPECT_EQ(p.pesFlags, 0) << i;
            }
        } else if (p.streamId == 0xBD) {
            EXPECT_EQ(p.substream, 0xA0);
            EXPECT_EQ(p.pesFlags, 0x81) << "every LPCM packet carries the P-STD extension";
            EXPECT_EQ(p.extension, (std::vector<uint8_t>{0x1E, 0x60, 0x3A}));
            // Seven bytes of each LPCM payload are headers rather than samples.
            audio += size_t(p.payload - 7);
        } else {
            ADD_FAILURE() << "unexpected stream " << p.streamId << " in pack " << i;
        }
    }
    EXPECT_EQ(video, size_t(kGops * kPictures * kPictureBytes));
    // Audio is written in whole 4-byte units, so a tail of 1 to 3 bytes is dropped.
    EXPECT_EQ(audio, pcm.size() / 4 * 4);
    // Each GOP starts its own VOBU.
    ASSERT_EQ(navs.size(), size_t(kGops));

    // Forward and backward pointers between consecutive VOBUs.
    for (size_t k = 0; k < navs.size(); ++k) {
        const size_t own = navs[k];
        // The last VOBU ends at the title's end.
        const size_t next = k + 1 < navs.size() ? navs[k + 1] : packs.size();
        // VOBU_EA is the offset of the VOBU's last sector. With navigation packs at sectors 0 and
        // 25, for example, the first VOBU's value is 24.
        EXPECT_EQ(Dsi32(b.vob, own, DSI::VOBU_EA), next - own - 1);
        if (k + 1 < navs.size()) {
            // A forward pointer is the distance in sectors with the kSriForward bit set.
            EXPECT_EQ(Dsi32(b.vob, own, DSI::NXT_VOBU), kSriForward + (next - own));
            EXPECT_EQ(Pci32(b.vob, own, PCI::VOBU_E_PTM), Pci32(b.vob, next, PCI::VOBU_S_PTM));
        } else {
            EXPECT_EQ(Dsi32(b.vob, own, DSI::NXT_VOBU), kSriEndOfCell);
            EXPECT_EQ(Dsi32(b.vob, own, DSI::NXT_VIDEO), kSriEndOfCellVideo);
        }
        // The first VOBU has no predecessor and uses the end-of-cell marker.
        EXPECT_EQ(Dsi32(b.vob, own, DSI::PREV_VOBU), k == 0 ? kSriEndOfCell : kSriForward + (own - navs[k - 1]));
        EXPECT_EQ(Dsi32(b.vob, own, DSI::VOB_V_S_PTM), Pci32(b.vob, navs[0], PCI::VOBU_S_PTM));
        EXPECT_EQ(Dsi32(b.vob, own, DSI::VOB_V_E_PTM), b.mux->Cell(0).endPts);
        // A_SYNCA names the first audio pack of the VOBU.
        size_t firstAudio = 0;
        for (size_t i = own; i < next && !firstAudio; ++i)
            if (packs[i].streamId == 0xBD) firstAudio = i;
        // The DSI data starts 0x407 bytes into the navigation pack. A_SYNCA is read as a 16-bit
        // field here, not through Dsi32.
        const uint32_t synca = GetBE16(b.vob.data(), own * 2048 + 0x407 + DSI::A_SYNCA);
        // A VOBU without audio must give 0.
        EXPECT_EQ(synca, firstAudio ? firstAudio - own : 0) << k;
        // The first three pictures (all references) end in the video packs
        // that hold their last bytes: 3000-byte pictures, counted across the
        // VOBU's video packets.
        size_t bytes = 0;
        std::vector<uint32_t> ends;
        for (size_t i = own + 1; i < next && ends.size() < 3; ++i) {
            if (packs[i].streamId != 0xE0) continue;
            bytes += size_t(packs[i].payload);
            while (ends.size() < 3 && bytes >= (ends.size() + 1) * size_t(kPictureBytes)) ends.push_back(uint32_t(i - own));
        }
        ASSERT_EQ(ends.size(), 3u);
        EXPECT_EQ(Dsi32(b.vob, own, DSI::VOBU_1STREF_EA), ends[0]) << k;
        EXPECT_EQ(Dsi32(b.vob, own, DSI::VOBU_2NDREF_EA), ends[1]) << k;
        EXPECT_EQ(Dsi32(b.vob, own, DSI::VOBU_3RDREF_EA), ends[2]) << k;
    }
    // A well-formed title must not raise any warning.
    EXPECT_EQ(b.mux->TotalWarnings(), 0);
}

// With one VOBU, every next and previous pointer, including each search entry, is the end-of-cell
// marker.
TEST(MuxPacks, SingleVobuTitle) {
    TempDir dir;
    Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(1, 12, 2500), nullptr, 1);
    ASSERT_TRUE(b.ok) << b.error;
    const auto packs = Packs(b.vob);
    ASSERT_EQ(b.mux->NavPackCount(), 1);
    EXPECT_EQ(Dsi32(b.vob, 0, DSI::VOBU_EA), packs.size() - 1);
    EXPECT_EQ(Dsi32(b.vob, 0, DSI::NXT_VIDEO), kSriEndOfCellVideo);
    EXPECT_EQ(Dsi32(b.vob, 0, DSI::NXT_VOBU), kSriEndOfCell);
    EXPECT_EQ(Dsi32(b.vob, 0, DSI::PREV_VIDEO), kSriEndOfCellVideo);
    EXPECT_EQ(Dsi32(b.vob, 0, DSI::PREV_VOBU), kSriEndOfCell);
    EXPECT_EQ(Dsi32(b.vob, 0, DSI::VOB_V_S_PTM), Pci32(b.vob, 0, PCI::VOBU_S_PTM));
    for (int i = 0; i < DSI::SEARCH_ENTRIES; ++i) EXPECT_EQ(Dsi32(b.vob, 0, DSI::FWDA + 4 * size_t(i)), kSriEndOfCell);
}

// AC-3 audio whose source hands out less than asked: a 6-byte gap gets a
// padding packet of length 0, a gap of 1 to 5 bytes becomes pack stuffing.
TEST(MuxPacks, Ac3ShortReadsArePaddedOrStuffed) {
    TempDir dir;
    // Forty AC-3 frames of 768 bytes each, each starting with the 0x0B77 sync word. The rest is
    // filler bytes.
    std::vector<uint8_t> ac3(768 * 40, 0x11);
    std::vector<size_t> starts;
    for (size_t i = 0; i < 40; ++i) {
        starts.push_back(i * 768);
        ac3[i * 768] = 0x0B;
        ac3[i * 768 + 1] = 0x77;
    }
    auto* audio = new test::CFramedAudioSource(ac3, starts, AudioKind::kAc3, 2880);
    // Room: 2013 bytes in the first packet (with the extension), 2016 after.
    audio->shortReads = {2013, 2010, 2013, 2015, 2011};
    Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(4, 15, 2000), audio, 2);
    ASSERT_TRUE(b.ok) << b.error;
    const auto packs = Packs(b.vob);
    std::vector<test::CPackInfo> audioPacks;
    size_t bytes = 0;
    for (const auto& p : packs)
        if (p.streamId == 0xBD) {
            audioPacks.push_back(p);
            // Four bytes of each AC-3 payload are headers, so the sum counts only frame bytes, and
            // it must cover the whole stream despite the short reads.
            bytes += size_t(p.payload - 4);
        }
    ASSERT_GE(audioPacks.size(), 6u);
    EXPECT_EQ(bytes, ac3.size());
    EXPECT_EQ(audioPacks[0].pesFlags, 0x81);
    EXPECT_EQ(audioPacks[0].extension, (std::vector<uint8_t>{0x1E, 0x60, 0x3A}));
    EXPECT_EQ(audioPacks[0].substream, 0x80);
    // Only the first audio packet carries the P-STD extension (0x81). Later ones carry a PTS alone
    // (0x80).
    for (size_t i = 1; i < audioPacks.size(); ++i) EXPECT_EQ(audioPacks[i].pesFlags, 0x80) << i;
    struct Expect {
        int padding, stuffing;
    } expect[] = {{-1, 0}, {0, 0}, {-1, 3}, {-1, 1}, {-1, 5}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(audioPacks[i].paddingLength, expect[i].padding) << i;
        EXPECT_EQ(audioPacks[i].stuffing, expect[i].stuffing) << i;
    }
}

TEST(MuxPacks, VobPartsSplitAtNavigationPacks) {
    TempDir dir;
    // A threshold of forty sectors, so twelve VOBUs spread over at least three parts.
    constexpr int64_t kSplit = 40 * 2048;
    Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(12, 15, 3000),
                         new test::CLpcmSource(test::SyntheticPcm(6.0)), 6, kSplit);
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_GE(b.mux->PartCount(), 3);
    std::vector<uint8_t> all;
    for (int part = 1; part <= b.mux->PartCount(); ++part) {
        const auto bytes = ReadFileBytes(test::Vob(dir.Path(), 1, part));
        ASSERT_FALSE(bytes.empty());
        const auto packs = Packs(bytes);
        EXPECT_TRUE(packs[0].nav) << "part " << part;
        if (part < b.mux->PartCount()) {
            // A part is closed only at a navigation pack after reaching the threshold, so every
            // part but the last is at least kSplit bytes long.
            EXPECT_GE(int64_t(bytes.size()), kSplit);
        }
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    // No part file is left beyond the count reported.
    EXPECT_FALSE(std::filesystem::exists(test::Vob(dir.Path(), 1, b.mux->PartCount() + 1)));
    const auto packs = Packs(all);
    EXPECT_EQ(packs.size(), b.mux->SectorCount());
    // The rewritten navigation packs sit at their own logical sectors.
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i].nav) {
            EXPECT_EQ(Dsi32(all, i, DSI::NV_PCK_LBN), i);
            // A VOBU_EA of 0xFF marks a navigation pack that was never rewritten with its final
            // values.
            EXPECT_NE(Dsi32(all, i, DSI::VOBU_EA), 0xFFu) << "provisional pack left at " << i;
        }
}

TEST(MuxPacks, ATitleNeedingATenthPartKeepsWritingIntoPartNine) {
    TempDir dir;
    // A split of one sector would start a new part at every VOBU, but the parts stop at nine, and
    // the later VOBUs go into part nine.
    Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(14, 15, 1500), nullptr, 7, 2048);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.mux->PartCount(), 9);
    EXPECT_FALSE(std::filesystem::exists(test::Vob(dir.Path(), 1, 10)));
    std::vector<uint8_t> all;
    for (int part = 1; part <= 9; ++part) {
        const auto bytes = ReadFileBytes(test::Vob(dir.Path(), 1, part));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const auto packs = Packs(all);
    ASSERT_EQ(packs.size(), b.mux->SectorCount());
    int navs = 0;
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i].nav) {
            ++navs;
            EXPECT_EQ(Dsi32(all, i, DSI::NV_PCK_LBN), i);
        }
    // All fourteen VOBUs are present across the nine parts, each with its logical sector.
    EXPECT_EQ(navs, 14);
}

// A progress sink that reports cancellation once Update has been called the given number of times.
class CCancelAfter : public CProgress {
public:
    explicit CCancelAfter(int updates) : left_(updates) {}
    void Update(double, double, const std::string&) override { --left_; }
    bool IsCancelled() const override { return left_ <= 0; }

private:
    int left_;
};

TEST(MuxPacks, FailuresAreReportedWithTheFileName) {
    struct Case {
        const char* file;  // made a link to /dev/full
        const char* named;
    } cases[] = {
        {"VTS_01_1.VOB", "VTS_01_1.VOB"},
        {"VTS_01_0.IFO", "VTS_01_0.IFO"},
        // The backups and the table of contents are written beside, then renamed.
        {"VTS_01_0.BUP.part", "VTS_01_0.BUP"},
        {"VIDEO_TS.IFO.part", "VIDEO_TS.IFO"},
        {"VIDEO_TS.BUP.part", "VIDEO_TS.BUP"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A write to /dev/full fails with no space left, so writing that one file fails.
        ASSERT_EQ(::symlink("/dev/full", (dir / c.file).c_str()), 0);
        Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(2, 15, 2000), nullptr, 1);
        EXPECT_FALSE(b.ok) << c.file;
        // The error names the final file, even for the ".part" file written beside it.
        EXPECT_NE(b.error.find(c.named), std::string::npos) << b.error;
    }
}

TEST(MuxPacks, NothingIsWrittenWhenTheSourcesFail) {
    {
        TempDir dir;
        auto* video = test::CGopVideoSource::Synthetic(2, 15, 2000);
        // With openResult_ at 0 the source cannot be opened, and the folder must stay empty.
        video->openResult_ = 0;
        Built b = BuildSlide(dir.Path(), video, nullptr, 1);
        EXPECT_FALSE(b.ok);
        EXPECT_FALSE(b.error.empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
    {
        TempDir dir;  // a source without pictures gives no title
        Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(0, 15, 2000), nullptr, 1);
        EXPECT_FALSE(b.ok);
        EXPECT_FALSE(std::filesystem::exists(dir / "VTS_01_0.IFO"));
        EXPECT_FALSE(std::filesystem::exists(dir / "VIDEO_TS.IFO"));
    }
    {
        TempDir dir;
        CCancelAfter cancel(3);
        // Cancellation comes after three progress updates, well before twenty GOPs are written.
        Built b = BuildSlide(dir.Path(), test::CGopVideoSource::Synthetic(20, 15, 2000), nullptr, 10, 0, &cancel);
        EXPECT_FALSE(b.ok);
        EXPECT_FALSE(b.vob.empty()) << "the part written so far stays";
        EXPECT_FALSE(std::filesystem::exists(dir / "VTS_01_0.IFO"));
    }
}

// A subtitle track whose units start at 1 s and 2 s.
class CTwoUnits : public CSubTitle {
public:
    // Open succeeds whatever it is given.
    int Open(const std::string&, int, uint32_t) override { return 1; }
    int GetNextUnit(uint8_t* out, int maxBytes) override {
        // Each unit is 3000 bytes, filled with '0' or '1'. A buffer smaller than a unit gets
        // nothing.
        if (next_ >= 2 || maxBytes < 3000) return 0;
        std::memset(out, 0x30 + next_, 3000);
        ++next_;
        return 3000;
    }
    // Units are due at 90000 and 180000 ticks, then end of stream.
    uint32_t NextUnitTime() override { return next_ < 2 ? uint32_t(next_ + 1) * 90000 : kEndOfStream; }

private:
    int next_ = 0;
};

TEST(MuxPacks, SubpictureUnitsAreWrittenWholeAtTheirTime) {
    TempDir dir;
    auto mux = std::make_unique<CDVDMplex>();
    CDVDParams params = test::ParamsFor(dir.Path());
    ASSERT_TRUE(mux->BuildFromVideoFile(0, params,
                                        std::unique_ptr<CVideo>(test::CGopVideoSource::Synthetic(8, 15, 2000)),
                                        nullptr, CVideoTitlePlan::Range(0, 4), std::make_unique<CTwoUnits>(),
                                        dir / "clip.srt"))
        << DvdErrorName(mux->Error().code) << " " << mux->Error().detail;
    const auto vob = ReadFileBytes(test::Vob(dir.Path(), 1, 1));
    const auto packs = Packs(vob);
    std::vector<size_t> sub;
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i].streamId == 0xBD && packs[i].substream == 0x20) sub.push_back(i);
    // Each 3000-byte unit needs two packs, and the multiplexer keeps them adjacent.
    ASSERT_EQ(sub.size(), 4u);  // two units of two packs each
    EXPECT_EQ(sub[1], sub[0] + 1);
    EXPECT_EQ(sub[3], sub[2] + 1);
    EXPECT_EQ(packs[sub[0]].extension, (std::vector<uint8_t>{0x1E, 0x60, 0x3A}));
    // The second pack of a unit carries no timestamp, and the next unit's first pack carries a PTS
    // without the extension.
    EXPECT_EQ(packs[sub[1]].pesFlags, 0x00);
    EXPECT_EQ(packs[sub[2]].pesFlags, 0x80);
    EXPECT_EQ(packs[sub[0]].pts, 90000u + 13500u + 18418u);
    // Two bytes of the pair's payloads are not unit data.
    EXPECT_EQ(packs[sub[0]].payload + packs[sub[1]].payload - 2, 3000);
    EXPECT_EQ(Dsi32(vob, 0, DSI::SP_SYNCA), kSpSyncPresent);
    const auto ifo = ReadFileBytes(dir / "VTS_01_0.IFO");
    EXPECT_EQ(ifo[VTSI_MAT::NR_OF_VTS_SUBP_STREAMS], 1);
}

}  // namespace
}  // namespace lumivale

namespace lumivale {
namespace {

// Records what the driver tells the video source before reading it.
class CRecordingVideo : public test::CGopVideoSource {
public:
    // Two GOPs of fifteen 1000-byte pictures at 720x480.
    CRecordingVideo()
        : CGopVideoSource(std::vector<uint8_t>(30 * 1000, 0x47), {std::vector<int>(15, 1000), std::vector<int>(15, 1000)},
                          30, 720, 480, 0) {}
    // Stores the flip value the driver passes, so the test can check it.
    int SetFlip(int flip) override {
        flip_ = flip;
        return 1;
    }
    int flip_ = -1;
};

TEST(MuxPacks, VideoFileEntryHandsTheSourceItsSettingsAndDelays) {
    TempDir dir;
    CDVDParams params = test::ParamsFor(dir.Path());
    params.videoDelay = 0.5;
    auto* video = new CRecordingVideo;
    CDVDMplex mux;
    CVideoTitlePlan plan = CVideoTitlePlan::Range(3, 5);
    plan.flipVertical = true;
    ASSERT_TRUE(mux.BuildFromVideoFile(0, params, std::unique_ptr<CVideo>(video), nullptr, plan)) << DvdErrorName(mux.Error().code) << " " << mux.Error().detail;
    // The plan's flip is also copied back into the parameters.
    EXPECT_EQ(params.flipVertical, 1);
    EXPECT_EQ(video->flip_, 1);
    // The first VOBU starts half a second later than without the delay.
    const auto vob = ReadFileBytes(test::Vob(dir.Path(), 1, 1));
    // 45000 ticks is the 0.5 s videoDelay on the 90 kHz clock.
    EXPECT_EQ(Pci32(vob, 0, PCI::VOBU_S_PTM), 2 * 3003u + 18418u + 45000u);
}

}  // namespace
}  // namespace lumivale
