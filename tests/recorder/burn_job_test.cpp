// The recorder list and the burn job against the simulated recorder, with
// the image served from memory.

#include <gtest/gtest.h>

#include "recorder/burner.h"
#include "tests/common/test_util.h"
#include "tests/recorder/recorder_test_util.h"

namespace lumivale {
namespace {

using test::CollectedMessages;
using test::CommandsWith;
using test::OpcodeSequence;

// Sectors in memory, each filled with bytes derived from its number.
class MemorySource : public CSectorSource {
public:
    // Builds `sectors` sectors of 2048 bytes each. `failAt` names one sector whose reads fail; the
    // default -1 lies below every LBA, so no read fails.
    explicit MemorySource(uint32_t sectors, int64_t failAt = -1)
        : data_(size_t(sectors) * 2048), failAt_(failAt) {
        // Byte i holds (i / 2048) * 31 + i % 251, cut to 8 bits, so neighbouring sectors differ
        // and a misplaced sector fails the data comparison; e.g. i = 2049 in sector 1 gives 31 +
        // 41 = 72.
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = uint8_t((i / 2048) * 31 + i % 251);
    }
    uint32_t SectorCount() const override { return uint32_t(data_.size() / 2048); }
    int ReadSectors(uint32_t lba, uint32_t count, uint8_t* out) override {
        // A range running past the end is refused with 0; the sum is taken in 64 bits, so lba +
        // count cannot wrap.
        if (uint64_t(lba) + count > SectorCount()) return 0;
        // Any range that contains the failing sector fails as a whole, e.g. failAt 70 fails a read
        // of 64..79.
        if (failAt_ >= lba && failAt_ < int64_t(lba) + count) return 0;
        std::memcpy(out, data_.data() + size_t(lba) * 2048, size_t(count) * 2048);
        return 1;
    }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    std::vector<uint8_t> data_;
    int64_t failAt_;
};

// A source of any length that is never read in these tests.
class SizedSource : public CSectorSource {
public:
    // Only the count is stored and no sector data is allocated, so sizes near the disc limit cost
    // no memory.
    explicit SizedSource(uint32_t n) : n_(n) {}
    uint32_t SectorCount() const override { return n_; }
    int ReadSectors(uint32_t, uint32_t, uint8_t*) override { return 0; }

private:
    uint32_t n_;
};

// One simulated recorder behind a CBurner, with every message collected. The burner owns the
// simulator, and `sim` is a non-owning pointer for inspecting its log and disc while `burner`
// lives.
struct Rig {
    explicit Rig(CSimulatorOptions o) {
        auto s = std::make_unique<CSimulatedRecorder>(std::move(o));
        sim = s.get();
        burner = std::make_unique<CBurner>(std::move(s), &messages);
        // The sleep returns at once, so retries and waits inside the burner take no test time.
        burner->SetSleep([](int) {});
        // The scan must find exactly the one simulated recorder, because Burn always uses index 0.
        EXPECT_EQ(burner->ScanRecorders(), 1);
    }
    // Each call runs a fresh job that shares the rig's burner and message collector.
    int Burn(CSectorSource& source, CBurnSettings settings = {}, CProgress* progress = nullptr) {
        CBurnJob job(*burner, source, messages, progress);
        return job.Run(0, settings);
    }
    // Counts commands with opcode 0x1B whose byte 4 is 2, taking each as one eject of the tray.
    size_t Ejects() const {
        size_t n = 0;
        for (const auto& c : CommandsWith(*sim, 0x1B)) n += c.cdb[4] == 2;
        return n;
    }
    CSimulatedRecorder* sim;
    CollectedMessages messages;
    std::unique_ptr<CBurner> burner;
};

CSimulatorOptions Medium(int profile) {
    CSimulatorOptions o;
    o.profile = profile;
    return o;
}

// For each medium, burns 100 sectors and checks the exact command sequence after the scan, the
// recorded bytes, the final disc state, and each write's address and length.
TEST(BurnJob, RecordsTheImageWithEachMediumsSequence) {
    const std::string drive = "00 00 1B 00 00 00 01 46 ";
    // The DVD-R and sequential DVD-RW sequence; 2A* stands for the whole run of writes, as folded
    // by OpcodeSequence.
    const std::string minus = drive + "46 51 54 52 BB 35 B6 5A 55 53 2A* 35 00 35 00 00 00 1B";
    struct Case {
        int profile;
        std::string sequence;
        CSimulatedRecorder::EDiscState end;
    };
    const Case cases[] = {
        {kProfileDvdR, minus, CSimulatedRecorder::EDiscState::kClosed},
        {kProfileDvdRwSequential, minus, CSimulatedRecorder::EDiscState::kClosed},
        {kProfileDvdPlusR, drive + "51 54 52 35 B6 5A 55 2A* 35 00 5B 00 5B 00 00 00 1B",
         CSimulatedRecorder::EDiscState::kClosed},
        {kProfileDvdPlusRw, drive + "23 23 04 51 52 35 B6 5A 55 2A* 35 00 5B 00 00 00 1B",
         CSimulatedRecorder::EDiscState::kWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProfileName(c.profile));
        Rig rig(Medium(c.profile));
        MemorySource source(100);
        // Commands logged up to here come from ScanRecorders in the Rig constructor, so the
        // sequence check starts after them.
        const size_t scan = rig.sim->CommandLog().size();
        EXPECT_EQ(rig.Burn(source), 1);
        EXPECT_EQ(rig.messages.texts, std::vector<std::string>{"Done!"});
        EXPECT_EQ(OpcodeSequence(*rig.sim, scan), c.sequence);
        EXPECT_EQ(rig.sim->Data(), source.Data());
        EXPECT_EQ(rig.sim->State(), c.end);
        const auto writes = CommandsWith(*rig.sim, 0x2A);
        // 100 sectors in chunks of 16: six full writes cover 0..95, and a seventh writes the
        // remaining 4.
        ASSERT_EQ(writes.size(), 7u);
        for (size_t i = 0; i < writes.size(); ++i) {
            // Write i starts at LBA 16 * i, so the last write starts at 96.
            EXPECT_EQ(GetBE32(writes[i].cdb.data(), 2), 16 * i);
            EXPECT_EQ(GetBE16(writes[i].cdb.data(), 7), i < 6 ? 16u : 4u);
        }
        const auto closing = CommandsWith(*rig.sim, 0x5B);
        // Only the plus media's closing commands are checked byte by byte. DVD+R gets two, with
        // byte 2 set to 1 and then 5. DVD+RW gets one and ends kWritten rather than kClosed.
        if (c.profile == kProfileDvdPlusR) {
            ASSERT_EQ(closing.size(), 2u);
            EXPECT_EQ(closing[0].cdb[2], 1);
            EXPECT_EQ(closing[0].cdb[5], 1);
            EXPECT_EQ(closing[1].cdb[2], 5);
        } else if (c.profile == kProfileDvdPlusRw) {
            ASSERT_EQ(closing.size(), 1u);
            EXPECT_EQ(closing[0].cdb[2], 2);
        }
    }
}

// 96 sectors are exactly six chunks of 16, so the last write is still 16 blocks long.
TEST(BurnJob, AWholeNumberOfChunksEndsWithoutAShortWrite) {
    Rig rig(Medium(kProfileDvdR));
    MemorySource source(96);
    EXPECT_EQ(rig.Burn(source), 1);
    const auto writes = CommandsWith(*rig.sim, 0x2A);
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(GetBE16(writes.back().cdb.data(), 7), 16u);
    EXPECT_EQ(rig.sim->State(), CSimulatedRecorder::EDiscState::kClosed);
}

// A test write leaves DVD-R and sequential DVD-RW blank, while the plus media are recorded anyway.
TEST(BurnJob, TestWriteRecordsNothingOnlyOnMinusMedia) {
    struct Case {
        int profile;
        bool recorded;
    };
    for (const Case c : {Case{kProfileDvdR, false}, Case{kProfileDvdRwSequential, false},
                         Case{kProfileDvdPlusR, true}, Case{kProfileDvdPlusRw, true}}) {
        SCOPED_TRACE(ProfileName(c.profile));
        Rig rig(Medium(c.profile));
        MemorySource source(40);
        CBurnSettings s;
        s.testWrite = true;
        EXPECT_EQ(rig.Burn(source, s), 1);
        EXPECT_EQ(rig.sim->Data().empty(), !c.recorded);
        if (!c.recorded) {
            EXPECT_EQ(rig.sim->State(), CSimulatedRecorder::EDiscState::kBlank);
        }
    }
}

// Each copy after the first asks for another disc. The simulator supplies it, so three copies mean
// three discs inserted and three ejects.
TEST(BurnJob, ThreeCopiesAskForTwoMoreDiscs) {
    Rig rig(Medium(kProfileDvdPlusR));
    MemorySource source(50);
    CBurnSettings s;
    s.copies = 3;
    EXPECT_EQ(rig.Burn(source, s), 1);
    EXPECT_EQ(rig.messages.texts,
              (std::vector<std::string>{"Please insert another blank disc.",
                                        "Please insert another blank disc.", "Done!"}));
    EXPECT_EQ(rig.sim->DiscsInserted(), 3);
    EXPECT_EQ(rig.Ejects(), 3u);
    EXPECT_EQ(rig.sim->Data(), source.Data());
}

// Between copies the job waits, watching the drive, until the user has put a
// blank disc in; the simulated drive leaves its tray empty until told.
TEST(BurnJob, CopiesWaitForTheNextBlankDisc) {
    struct Case {
        const char* name;
        int profile;
        int insertAfterPolls;  // -1: no disc ever comes
        int result;
        int discs;
    } cases[] = {
        {"DVD-R put in after a while", kProfileDvdR, 3, 1, 2},
        {"DVD+RW put in after a while", kProfileDvdPlusRw, 2, 1, 2},
        {"no disc comes", kProfileDvdR, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSimulatorOptions o = Medium(c.profile);
        o.manualSwap = true;
        Rig rig(o);
        MemorySource source(50);
        int polls = 0;
        bool timedOut = false;
        // The wait takes a 5-second limit, a callback run on each poll, and a callback run when
        // the limit passes. The poll callback counts polls and inserts a blank disc on the chosen
        // one; with -1, ++polls never matches, so no disc comes.
        CDrivePollWait wait(
            5,
            [&](int) {
                if (++polls == c.insertAfterPolls) rig.sim->InsertBlank();
            },
            [&] { timedOut = true; });
        CBurnJob job(*rig.burner, source, rig.messages);
        job.SetNextDiscWait(&wait);
        CBurnSettings s;
        s.copies = 2;
        // Without a second disc the job returns 0, keeps one result and reports that it stopped
        // early.
        EXPECT_EQ(job.Run(0, s), c.result);
        EXPECT_EQ(rig.sim->DiscsInserted(), c.discs);
        EXPECT_EQ(job.Results().size(), size_t(c.discs));
        EXPECT_EQ(timedOut, c.insertAfterPolls < 0);
        EXPECT_EQ(job.StoppedEarly(), c.insertAfterPolls < 0);
        if (c.insertAfterPolls > 0) {
            EXPECT_EQ(polls, c.insertAfterPolls);  // not a poll longer than needed
            EXPECT_EQ(rig.sim->Data(), source.Data());
        } else {
            // With no disc, polling lasts the whole limit: 5000 ms divided by the poll interval.
            EXPECT_EQ(polls, 5 * 1000 / CDrivePollWait::kPollMs);
            EXPECT_EQ(rig.messages.texts.back(), "Stopped after 1 of 2 discs.");
        }
    }
}

// Each case breaks one step of the burn. It expects the job to return 0, show exactly the listed
// messages, eject once unless the medium itself is unsuitable, and send writes only once
// preparation has passed.
TEST(BurnJob, FailedDiscsEndWithTheirMessageAndFail) {
    const std::string notBlank = "Cannot retrieve disk information \nor the disc is not blank.";
    const std::string insertBlank = "Please insert a blank DVD-R/RW or DVD+R/RW disc!";
    struct Case {
        const char* what;
        CSimulatorOptions options;
        int64_t sourceFailsAt;
        std::vector<std::string> messages;
        size_t ejects;
        bool writes;
    };
    // Builds options for `profile` and lets a lambda change one field, so each case fits on one
    // line.
    auto with = [](int profile, auto change) {
        CSimulatorOptions o = Medium(profile);
        change(o);
        return o;
    };
    // Reads and writes go in chunks of 16. A source failing at 70 breaks the read of 64..79, so
    // the message names 64; a write error at 40 hits the chunk 32..47 after earlier writes have
    // succeeded.
    const Case cases[] = {
        {"non-blank DVD-R", with(kProfileDvdR, [](auto& o) { o.nonBlank = true; }), -1, {notBlank}, 1, false},
        {"non-blank DVD+R", with(kProfileDvdPlusR, [](auto& o) { o.nonBlank = true; }), -1, {notBlank}, 1, false},
        {"DVD-RAM", Medium(kProfileDvdRam), -1, {insertBlank}, 0, false},
        {"DVD-RW restricted overwrite", Medium(kProfileDvdRwRestricted), -1, {insertBlank}, 0, false},
        {"no disc", Medium(kProfileNone), -1, {insertBlank}, 0, false},
        {"reserve refused", with(kProfileDvdR, [](auto& o) { o.refuseReserve = true; }), -1,
         {"Unable to reserve track!"}, 1, false},
        {"write error", with(kProfileDvdR, [](auto& o) { o.writeErrorLba = 40; }), -1,
         {"KEY,ASC,ASCQ,ASCLEN=3,c,0,a\n", "Write data failed."}, 1, true},
        {"unreadable source", Medium(kProfileDvdPlusR), 70,
         {"Cannot read the source data at sector 64."}, 1, true},
        {"close refused", with(kProfileDvdPlusR, [](auto& o) { o.refuseClose = true; }), -1,
         {"Cannot close the disc."}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.options);
        MemorySource source(100, c.sourceFailsAt);
        EXPECT_EQ(rig.Burn(source), 0);
        EXPECT_EQ(rig.messages.texts, c.messages);
        EXPECT_EQ(rig.Ejects(), c.ejects);
        EXPECT_EQ(!CommandsWith(*rig.sim, 0x2A).empty(), c.writes);
        // A disc that failed is never closed (only tried to, when closing failed).
        const bool closeTried = c.options.refuseClose;
        EXPECT_EQ(CommandsWith(*rig.sim, 0x5B).empty(), !closeTried);
        // The not-closed check is skipped for non-blank discs, whose state the simulator sets
        // before the job starts.
        if (!c.options.nonBlank) {
            EXPECT_NE(rig.sim->State(), CSimulatedRecorder::EDiscState::kClosed);
        }
    }
}

// The first disc is refused and the second copy succeeds; the job still returns 0 and ends with a
// count of the discs that were not recorded.
TEST(BurnJob, AFailedCopyAmongSeveralIsCounted) {
    CSimulatorOptions o = Medium(kProfileDvdR);
    o.nonBlank = true;  // the first disc is used; the next ones are blank
    Rig rig(o);
    MemorySource source(20);
    CBurnSettings s;
    s.copies = 2;
    EXPECT_EQ(rig.Burn(source, s), 0);
    EXPECT_EQ(rig.messages.texts,
              (std::vector<std::string>{"Cannot retrieve disk information \nor the disc is not blank.",
                                        "Please insert another blank disc.",
                                        "1 of 2 discs were not recorded."}));
}

// 2297887 sectors is the largest size accepted; one sector more is refused before any command
// reaches the drive.
TEST(BurnJob, SourceSizeLimit) {
    EXPECT_TRUE(SourceFitsDisc(2297887));
    EXPECT_FALSE(SourceFitsDisc(2297888));
    Rig rig(Medium(kProfileDvdR));
    SizedSource big(2297888);
    const size_t before = rig.sim->CommandLog().size();
    EXPECT_EQ(rig.Burn(big), 0);
    EXPECT_EQ(rig.messages.texts,
              std::vector<std::string>{"The source data size is too big to fit in a 4.7GB DVD disc."});
    EXPECT_EQ(rig.sim->CommandLog().size(), before) << "nothing is sent to the drive";
}

TEST(BurnJob, CancellingStopsWritingAndEjectsUnclosed) {
    // A progress sink that reports cancellation once it has seen more than three updates.
    struct CancelAfter : CProgress {
        int updates = 0;
        void Update(double, double, const std::string&) override { ++updates; }
        bool IsCancelled() const override { return updates > 3; }
    } progress;
    Rig rig(Medium(kProfileDvdR));
    MemorySource source(200);
    CBurnSettings s;
    s.copies = 2;
    EXPECT_EQ(rig.Burn(source, s, &progress), 0);
    EXPECT_EQ(rig.messages.texts,
              std::vector<std::string>{"Recording cancelled; the disc was not closed."});
    // Cancelling takes effect after three writes; the disc is ejected once, unclosed, and the
    // second copy never begins.
    EXPECT_EQ(CommandsWith(*rig.sim, 0x2A).size(), 3u);
    EXPECT_EQ(rig.Ejects(), 1u);
    EXPECT_EQ(rig.sim->DiscsInserted(), 1) << "no further copy was started";
}

// An index past the list is refused with 0, and the one listed recorder is selected with 1.
TEST(Burner, ListsOnlyRecorders) {
    Rig rig(Medium(kProfileDvdR));
    ASSERT_EQ(rig.burner->RecorderCount(), 1);
    EXPECT_EQ(rig.burner->Recorder(0).name, "LUMIVALE SIMULATED DVDRW 1.0");
    EXPECT_EQ(rig.burner->SelectRecorder(1), 0);
    EXPECT_EQ(rig.burner->SelectRecorder(0), 1);

    CSimulatorOptions reader = Medium(kProfileDvdR);
    reader.recorder = false;
    // A burner with no message collector over a simulator set up as a plain reader: the scan finds
    // nothing, so even index 0 cannot be selected.
    CBurner b(std::make_unique<CSimulatedRecorder>(reader));
    EXPECT_EQ(b.ScanRecorders(), 0);
    EXPECT_EQ(b.SelectRecorder(0), 0);
}

TEST(SimulatedRecorder, DeviceSpecs) {
    test::TempDir dir;
    const std::string file = dir / "disc.bin";
    std::string error;
    // A spec is "simulate:", a medium with comma-separated options, then ":" and the disc file;
    // nonblank makes the disc start kWritten.
    auto sim = CSimulatedRecorder::FromDeviceSpec("simulate:dvd+rw,notready=2,nonblank:" + file, error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->State(), CSimulatedRecorder::EDiscState::kWritten);
    // Each malformed spec yields no recorder and leaves a non-empty error.
    for (const char* bad : {"simulate:dvd-x:" , "simulate:dvd-r", "simulate:cd-r:f",
                            "simulate:dvd-r,notready=x:f", "simulate:dvd-r,bogus:f", "/dev/sr0"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_FALSE(CSimulatedRecorder::FromDeviceSpec(bad, error));
        EXPECT_FALSE(error.empty());
    }
}

// Reserves a 16-block track and checks that the simulator takes writes only at the next writable
// address and only inside the track.
TEST(SimulatedRecorder, RefusesWritesOutsideTheReservedTrack) {
    CSimulatedRecorder sim(Medium(kProfileDvdR));
    CCDRDRV drv(sim);
    drv.GetCurrentProfile();
    ASSERT_EQ(drv.PrepareWrite(16, 0), 0);
    std::vector<uint8_t> data(32 * 2048);
    int32_t skip = 16;
    EXPECT_NE(drv.Write(skip, data.data(), 16), 0) << "not at the next writable address";
    int32_t lba = 0;
    // Writing 16 blocks at 0 fills the track exactly and advances lba to 16, so one more block
    // lies past its end.
    EXPECT_EQ(drv.Write(lba, data.data(), 16), 0);
    EXPECT_NE(drv.Write(lba, data.data(), 1), 0) << "beyond the reserved track";
}

}  // namespace
}  // namespace lumivale
