// The recorder commands: what they put in the command blocks and how they
// react to the drive's answers.

#include <gtest/gtest.h>

#include "core/ui_text.h"
#include "recorder/cdrdrv.h"
#include "tests/recorder/recorder_test_util.h"

namespace lumivale {
namespace {

using test::CollectedMessages;
using test::CommandsWith;
using test::FillSense;
using test::ScriptedTransport;

CSimulatorOptions Medium(int profile) {
    CSimulatorOptions o;
    o.profile = profile;
    return o;
}

// A driver on a simulated disc, prepared for writing `blocks`.
struct Prepared {
    // The profile is read first because PrepareWrite's commands depend on the medium.
    // prepareResult keeps PrepareWrite's return, 0 on success. Sleeps are only added up in
    // `slept`.
    explicit Prepared(CSimulatorOptions o, uint32_t blocks = 64, int kBps = 0, bool test = false)
        : sim(std::move(o)), drv(sim, &messages) {
        drv.SetSleep([this](int ms) { slept += ms; });
        drv.SetTestWrite(test);
        drv.GetCurrentProfile();
        prepareResult = drv.PrepareWrite(blocks, kBps);
    }
    CSimulatedRecorder sim;
    CollectedMessages messages;
    // Declared after sim and messages, so both already exist when drv is constructed with them.
    CCDRDRV drv;
    int slept = 0;
    int prepareResult = -1;
};

// With 32 blocks per write, 16 blocks go out as one command. The next 40 go out as 32 at LBA 16
// and 8 at LBA 48, each carrying count * 2048 bytes, and lba ends at 56.
TEST(CdrDrvWrite, SplitsIntoCommandsOfAtMostBlocksPerWrite) {
    Prepared p(Medium(kProfileDvdPlusR), 100);
    ASSERT_EQ(p.prepareResult, 0);
    ASSERT_EQ(p.drv.BlocksPerWrite(), 32);
    std::vector<uint8_t> data(56 * 2048);
    // Byte i is i * 7 / 2048, so the content changes every few hundred bytes and a shifted block
    // would fail the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 / 2048);
    int32_t lba = 0;
    ASSERT_EQ(p.drv.Write(lba, data.data(), 16), 0);
    ASSERT_EQ(p.drv.Write(lba, data.data() + 16 * 2048, 40), 0);
    EXPECT_EQ(lba, 56);
    const auto writes = CommandsWith(p.sim, 0x2A);
    ASSERT_EQ(writes.size(), 3u);
    const uint32_t expected[3][3] = {{0, 16, 32768}, {16, 32, 65536}, {48, 8, 16384}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetBE32(writes[i].cdb.data(), 2), expected[i][0]);
        EXPECT_EQ(GetBE16(writes[i].cdb.data(), 7), expected[i][1]);
        EXPECT_EQ(writes[i].dataOutLength, expected[i][2]);
    }
    EXPECT_EQ(p.sim.Data(), data);
    int32_t same = 56;
    // A zero-length write sends no command and leaves lba unchanged.
    EXPECT_EQ(p.drv.Write(same, data.data(), 0), 0);
    EXPECT_EQ(same, 56);
    EXPECT_EQ(CommandsWith(p.sim, 0x2A).size(), 3u);
}

// The simulator answers the first five writes as not ready, and the driver repeats the identical
// command each time, so six writes at LBA 0 appear and no message is shown.
TEST(CdrDrvWrite, RetriesWhileTheDriveIsBusyThenSucceeds) {
    CSimulatorOptions o = Medium(kProfileDvdR);
    o.notReadyWrites = 5;
    Prepared p(o, 16);
    ASSERT_EQ(p.prepareResult, 0);
    std::vector<uint8_t> data(16 * 2048, 0x5A);
    int32_t lba = 0;
    EXPECT_EQ(p.drv.Write(lba, data.data(), 16), 0);
    const auto writes = CommandsWith(p.sim, 0x2A);
    ASSERT_EQ(writes.size(), 6u);
    for (const auto& w : writes) EXPECT_EQ(GetBE32(w.cdb.data(), 2), 0u) << "same command again";
    EXPECT_TRUE(p.messages.texts.empty());
    EXPECT_EQ(p.sim.Data(), data);
}

// The first write covers 0..15. The second covers 16..31, which includes the failing LBA 20, so it
// returns 1 and lba stays at 16.
TEST(CdrDrvWrite, AnotherFailureReportsTheSenseAndFails) {
    CSimulatorOptions o = Medium(kProfileDvdR);
    o.writeErrorLba = 20;
    Prepared p(o, 64);
    std::vector<uint8_t> data(32 * 2048);
    int32_t lba = 0;
    EXPECT_EQ(p.drv.Write(lba, data.data(), 16), 0);
    EXPECT_EQ(p.drv.Write(lba, data.data(), 16), 1);
    EXPECT_EQ(lba, 16) << "the failed blocks are not counted as written";
    // The sense summary is shown first, then the general failure.
    EXPECT_EQ(p.messages.texts,
              (std::vector<std::string>{"KEY,ASC,ASCQ,ASCLEN=3,c,0,a\n", "Write data failed."}));
}

// A transport failure without sense data gives a message different from the sense-reported
// failure.
TEST(CdrDrvWrite, FailureWithoutSense) {
    ScriptedTransport t([](const uint8_t*, uint8_t*, uint32_t, uint8_t*) { return kScsiFailed; });
    CollectedMessages m;
    CCDRDRV drv(t, &m);
    // Polling is switched off, which keeps buffer queries out of the scripted transport.
    drv.SetNoPolling(true);
    uint8_t block[2048] = {};
    int32_t lba = 0;
    EXPECT_EQ(drv.Write(lba, block, 1), 1);
    EXPECT_EQ(m.texts, std::vector<std::string>{"Write data failed !!!."});
}

TEST(CdrDrvWrite, ADriveThatStaysBusyFailsInTheEnd) {
    int calls = 0;
    // Every command comes back with sense key 2 (NOT READY), ASC 04, ASCQ 08.
    ScriptedTransport t([&](const uint8_t*, uint8_t*, uint32_t, uint8_t* s) {
        ++calls;
        FillSense(s, 2, 0x04, 0x08);
        return kScsiCheckSense;
    });
    CollectedMessages m;
    CCDRDRV drv(t, &m);
    drv.SetNoPolling(true);
    // With a zero limit for not-ready retries, the endless not-ready answers end in failure
    // instead of a long wait.
    drv.SetNotReadyLimitSeconds(0);
    uint8_t block[2048] = {};
    int32_t lba = 0;
    EXPECT_EQ(drv.Write(lba, block, 1), 1);
    EXPECT_TRUE(m.Has("Write data failed."));
}

// Without buffer-underrun-free writing, the driver polls the drive buffer between writes; with it,
// no buffer query is sent.
TEST(CdrDrvWrite, PollsTheBufferWithoutBufferUnderrunFree) {
    CSimulatorOptions o = Medium(kProfileDvdR);
    o.bufferUnderrunFree = false;
    Prepared p(o, 2000);
    ASSERT_EQ(p.prepareResult, 0);
    EXPECT_FALSE(p.drv.NoPolling());
    std::vector<uint8_t> data(2000 * 2048, 1);
    int32_t lba = 0;
    const int sleptBefore = p.slept;
    ASSERT_EQ(p.drv.Write(lba, data.data(), 2000), 0);
    // The 1 MiB buffer fills up: later writes wait for buffer queries.
    size_t queries = CommandsWith(p.sim, 0x5C).size();
    const size_t writes = CommandsWith(p.sim, 0x2A).size();
    EXPECT_GT(queries, writes);
    // Each query that finds no room is followed by a pause, not at once by
    // the next query.
    EXPECT_EQ(size_t(p.slept - sleptBefore), queries - writes);

    // The default options are buffer-underrun free, which switches polling off.
    Prepared withBuf(Medium(kProfileDvdR), 64);
    EXPECT_TRUE(withBuf.drv.NoPolling());
    int32_t l2 = 0;
    ASSERT_EQ(withBuf.drv.Write(l2, data.data(), 64), 0);
    EXPECT_TRUE(CommandsWith(withBuf.sim, 0x5C).empty());
}

// For each medium and test setting, finds the write-parameters mode select in the log, then reads
// back the page the simulator now holds.
TEST(CdrDrvPrepare, WriteParametersPerMedium) {
    struct Case {
        int profile;
        bool test;
        uint8_t byte2, trackMode;
        uint32_t packet;
    };
    // 0x72 differs from 0x62 only in bit 0x10. It is expected only for the minus media with test
    // writing on, and the simulator enables test writing only then. The plus media get track mode
    // 4, and DVD+R gets a packet size of 0.
    const Case cases[] = {
        {kProfileDvdR, false, 0x62, 5, 16},         {kProfileDvdR, true, 0x72, 5, 16},
        {kProfileDvdRwSequential, true, 0x72, 5, 16}, {kProfileDvdPlusR, true, 0x62, 4, 0},
        {kProfileDvdPlusRw, true, 0x62, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProfileName(c.profile) + std::string(c.test ? " test" : ""));
        Prepared p(Medium(c.profile), 64, 0, c.test);
        ASSERT_EQ(p.prepareResult, 0);
        const auto& log = p.sim.CommandLog();
        auto it = std::find_if(log.begin(), log.end(), [](auto& x) { return x.cdb[0] == 0x55; });
        ASSERT_NE(it, log.end());
        EXPECT_EQ(it->result, kScsiGood);
        // The parameter list is an 8-byte header followed by the 56-byte page.
        EXPECT_EQ(GetBE16(it->cdb.data(), 7), 8u + 56u);
        EXPECT_EQ(p.sim.TestWriteEnabled(), c.test && c.byte2 == 0x72);
        // What the drive now holds as its write parameters page.
        uint8_t page[56];
        ASSERT_EQ(p.drv.ModeSense10(0x05, page, sizeof page), 0);
        // The top bit of the first page byte is expected to be clear in the page as read back.
        EXPECT_EQ(page[0] & 0x80, 0);
        EXPECT_EQ(page[2], c.byte2);
        EXPECT_EQ(page[3], c.trackMode);
        EXPECT_EQ(page[4], 8);
        EXPECT_EQ(page[5], 16);
        EXPECT_EQ(GetBE32(page, 10), c.packet);
    }
}

// Each run sends one speed command, one streaming command and one reservation. The first speed
// field is always 0xFFFF; the second is 0xFFFF for maximum speed when kBps is 0, and otherwise the
// kBps value itself.
TEST(CdrDrvPrepare, SpeedFieldsForMaximumAndAChosenSpeed) {
    for (int kBps : {0, 5540}) {
        SCOPED_TRACE(kBps);
        Prepared p(Medium(kProfileDvdR), 1000, kBps);
        const auto speed = CommandsWith(p.sim, 0xBB);
        ASSERT_EQ(speed.size(), 1u);
        EXPECT_EQ(GetBE16(speed[0].cdb.data(), 2), 0xFFFFu);
        EXPECT_EQ(GetBE16(speed[0].cdb.data(), 4), kBps ? 5540u : 0xFFFFu);
        const auto streaming = CommandsWith(p.sim, 0xB6);
        ASSERT_EQ(streaming.size(), 1u);
        // Byte 10 gives 28 bytes, matched by 28 bytes sent out.
        EXPECT_EQ(streaming[0].cdb[10], 28);
        EXPECT_EQ(streaming[0].dataOutLength, 28u);
        EXPECT_EQ(streaming[0].result, kScsiGood);
        const auto reserve = CommandsWith(p.sim, 0x53);
        ASSERT_EQ(reserve.size(), 1u);
        // The reservation size equals the block count given to PrepareWrite.
        EXPECT_EQ(GetBE32(reserve[0].cdb.data(), 5), 1000u);
    }
    // The plus media take no SET CD SPEED and no reservation.
    Prepared plus(Medium(kProfileDvdPlusR), 1000, 0);
    EXPECT_TRUE(CommandsWith(plus.sim, 0xBB).empty());
    EXPECT_TRUE(CommandsWith(plus.sim, 0x53).empty());
}

// A non-blank DVD+RW is formatted again inside PrepareWrite, with byte 1 of the format command set
// to 0x11, and preparation still succeeds.
TEST(CdrDrvPrepare, AUsedDvdPlusRwIsFormattedAgain) {
    CSimulatorOptions o = Medium(kProfileDvdPlusRw);
    o.nonBlank = true;
    Prepared p(o, 64);
    EXPECT_EQ(p.prepareResult, 0);
    const auto format = CommandsWith(p.sim, 0x04);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_EQ(format[0].result, kScsiGood);
    EXPECT_EQ(format[0].cdb[1], 0x11);
    EXPECT_EQ(p.sim.State(), CSimulatedRecorder::EDiscState::kFormatted);
}

// A non-blank DVD-R fails preparation with 1. A refused reservation returns kReserveTrackRefused
// and shows one message.
TEST(CdrDrvPrepare, RefusesAUsedWriteOnceDiscAndAReservationRefusal) {
    CSimulatorOptions used = Medium(kProfileDvdR);
    used.nonBlank = true;
    EXPECT_EQ(Prepared(used).prepareResult, 1);
    CSimulatorOptions refused = Medium(kProfileDvdRwSequential);
    refused.refuseReserve = true;
    Prepared p(refused);
    EXPECT_EQ(p.prepareResult, CCDRDRV::kReserveTrackRefused);
    EXPECT_EQ(p.messages.texts, std::vector<std::string>{"Unable to reserve track!"});
}

// The handler answers with mode data length modeLength and a page header of code 5 and length
// pageLength, placed at byte 8 after the 8-byte header.
TEST(CdrDrvModeSense, RejectsMissingOrOversizedPages) {
    int pageLength = 0x36;
    int modeLength = 6;
    ScriptedTransport t([&](const uint8_t*, uint8_t* in, uint32_t, uint8_t*) {
        PutBE16(in, 0, uint32_t(modeLength));
        in[8] = 0x05;
        in[9] = uint8_t(pageLength);
        return kScsiGood;
    });
    CollectedMessages m;
    CCDRDRV drv(t, &m);
    uint8_t page[56];
    // Length 6 counts only the header bytes after the length field, so no page follows and the
    // result is 1.
    EXPECT_EQ(drv.ModeSense10(5, page, sizeof page), 1);
    EXPECT_EQ(m.texts.back(), "No mode page data received.");
    modeLength = 62;
    pageLength = 0x40;
    // Page length 0x40 plus its 2 header bytes makes 66, more than the 56-byte buffer, so the
    // result is 2; with 0x36 it is exactly 56 and fits.
    EXPECT_EQ(drv.ModeSense10(5, page, sizeof page), 2);
    EXPECT_EQ(m.texts.back(), "Requested mode page exceeds provided buffer size.");
    pageLength = 0x36;
    EXPECT_EQ(drv.ModeSense10(5, page, sizeof page), 0);
    EXPECT_EQ(page[1], 0x36);
    // The command asks for 16384 bytes whatever the size of the caller's buffer.
    EXPECT_EQ(GetBE16(t.cdbs.back().data(), 7), 16384u);
}

// TestUnitReady returns 2 for NOT READY, 0 for other sense keys and 1 for a transport failure.
// ReadDiscInfo with key 6 is sent twice, with 500 ms slept in all; with key 5 it is sent only
// once. Both end in 1.
TEST(CdrDrvStatus, TestUnitReadyAndDiscInfoRetries) {
    int key = 2;
    int rc = kScsiCheckSense;
    ScriptedTransport t([&](const uint8_t*, uint8_t*, uint32_t, uint8_t* s) {
        FillSense(s, key, 0x3A, 0);
        return rc;
    });
    CCDRDRV drv(t, nullptr);
    int slept = 0;
    drv.SetSleep([&](int ms) { slept += ms; });
    EXPECT_EQ(drv.TestUnitReady(), 2);
    key = 6;
    EXPECT_EQ(drv.TestUnitReady(), 0) << "sense keys other than NOT READY count as ready";
    rc = kScsiFailed;
    EXPECT_EQ(drv.TestUnitReady(), 1);

    rc = kScsiCheckSense;
    t.cdbs.clear();
    EXPECT_EQ(drv.ReadDiscInfo(), 1);
    EXPECT_EQ(t.cdbs.size(), 2u);
    EXPECT_EQ(slept, 500);
    key = 5;
    t.cdbs.clear();
    EXPECT_EQ(drv.ReadDiscInfo(), 1);
    EXPECT_EQ(t.cdbs.size(), 1u) << "only NOT READY and UNIT ATTENTION are retried";
}

// A failing transport gives a non-zero result and leaves Profile at -1.
TEST(CdrDrvProfile, CurrentProfileFromGetConfiguration) {
    for (int profile : {kProfileDvdR, kProfileDvdRam, kProfileDvdPlusRw}) {
        CSimulatedRecorder sim(Medium(profile));
        CCDRDRV drv(sim);
        EXPECT_EQ(drv.GetCurrentProfile(), 0);
        EXPECT_EQ(drv.Profile(), profile);
    }
    ScriptedTransport failing([](const uint8_t*, uint8_t*, uint32_t, uint8_t*) { return kScsiFailed; });
    CCDRDRV drv(failing);
    EXPECT_NE(drv.GetCurrentProfile(), 0);
    EXPECT_EQ(drv.Profile(), -1);
}

}  // namespace
}  // namespace lumivale

namespace lumivale {
namespace {

// A scripted drive answers INQUIRY with 36 fixed bytes at offset 8. It answers every other command
// with a capabilities page placed after blockDescriptors bytes of block descriptors.
TEST(ScsiTransportIdentity, InquiryAndCapabilitiesPage) {
    struct Case {
        const char* what;
        int blockDescriptors;  // bytes of block descriptors before the page
        int modeLength;        // 0: computed from the page
        uint8_t byte2, byte3, byte4;
        int qualifies;
        bool bufferUnderrunFree;
    };
    // In these cases a drive qualifies only with byte 2 at 0x08, byte 3 at 0x01 and the page
    // present. Byte 4 at 0x80 means buffer-underrun free, except when the page is missing.
    const Case cases[] = {
        {"DVD recorder", 0, 0, 0x08, 0x01, 0x80, 1, true},
        {"after a block descriptor", 8, 0, 0x08, 0x01, 0x00, 1, false},
        {"DVD reader", 0, 0, 0x08, 0x00, 0x80, 0, true},
        {"CD recorder", 0, 0, 0x00, 0x01, 0x00, 0, false},
        {"no page data", 8, 14, 0x08, 0x01, 0x80, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTransport t([&](const uint8_t* cdb, uint8_t* in, uint32_t, uint8_t*) {
            if (cdb[0] == 0x12) {
                std::memcpy(in + 8, "ACME    DVD-RW X9000    1.02SERIAL  ", 36);
                return kScsiGood;
            }
            const int page = 8 + c.blockDescriptors;
            // The mode data length counts every byte after its own 2-byte field: the 8-byte
            // header, the descriptors and the 30-byte page, minus 2, e.g. 36 with no descriptors.
            // The no-page case gives 14, which covers only the header and 8 descriptor bytes.
            PutBE16(in, 0, uint32_t(c.modeLength ? c.modeLength : page + 30 - 2));
            PutBE16(in, 6, uint32_t(c.blockDescriptors));
            in[page] = 0x2A;
            in[page + 1] = 28;
            in[page + 2] = c.byte2;
            in[page + 3] = c.byte3;
            in[page + 4] = c.byte4;
            return kScsiGood;
        });
        ASSERT_EQ(t.Inquiry(), 0);
        // Fields come back with their trailing space padding removed.
        EXPECT_EQ(t.Vendor(), "ACME");
        EXPECT_EQ(t.Product(), "DVD-RW X9000");
        EXPECT_EQ(t.Revision(), "1.02");
        EXPECT_EQ(t.VendorSpecific(), "SERIAL");
        EXPECT_EQ(t.ReadCapabilities(), c.qualifies);
        EXPECT_EQ(t.BufferUnderrunFree(), c.bufferUnderrunFree);
        // The second command asks for page 0x2A with an allocation length of 16384.
        EXPECT_EQ(t.cdbs[1][2], 0x2A);
        EXPECT_EQ(GetBE16(t.cdbs[1].data(), 7), 16384u);
    }
}

}  // namespace
}  // namespace lumivale
