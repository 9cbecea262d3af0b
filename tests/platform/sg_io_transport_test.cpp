// The SG_IO marshalling and the drive discovery, checked without a drive.

#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <filesystem>
#include <fstream>

#include "platform/sg_io_transport.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

TEST(SgIoRequest, CarriesBlockDirectionLengthsAndSense) {
    // The test expects the header to point at this very array, not at a copy of it.
    const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 0x10, 0};
    uint8_t in[64], sense[kSenseLength];
    const uint8_t out[32768] = {};
    sg_io_hdr_t h;

    // The arguments are the header, the CDB and its length, the data-in buffer and length, the
    // data-out buffer and length, and the sense buffer; a return of 1 means the header was built.
    ASSERT_EQ(BuildSgIoRequest(h, cdb, 10, nullptr, 0, out, sizeof out, sense), 1);
    EXPECT_EQ(h.interface_id, 'S');
    EXPECT_EQ(h.cmdp, cdb);
    EXPECT_EQ(h.cmd_len, 10);
    EXPECT_EQ(h.dxfer_direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(h.dxferp, static_cast<const void*>(out));  // in place, no copy
    EXPECT_EQ(h.dxfer_len, 32768u);
    EXPECT_EQ(h.sbp, sense);
    EXPECT_EQ(h.mx_sb_len, kSenseLength);
    EXPECT_EQ(h.timeout, 108000u * 1000u);

    // With both buffers given, the read direction is chosen and the out buffer is left out of the
    // header.
    ASSERT_EQ(BuildSgIoRequest(h, cdb, 6, in, sizeof in, out, sizeof out, sense), 1);
    EXPECT_EQ(h.dxfer_direction, SG_DXFER_FROM_DEV);  // data in wins
    EXPECT_EQ(h.dxferp, in);
    EXPECT_EQ(h.dxfer_len, 64u);
    EXPECT_EQ(h.cmd_len, 6);

    // With no buffers at all, the header carries no transfer.
    ASSERT_EQ(BuildSgIoRequest(h, cdb, 12, nullptr, 0, nullptr, 0, sense), 1);
    EXPECT_EQ(h.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(h.dxfer_len, 0u);
}

TEST(SgIoRequest, RefusesWhatTheKernelMustNotSee) {
    const uint8_t cdb[16] = {0x2A};
    // This is static so that a buffer larger than kMaxScsiTransfer does not sit on the test's
    // stack.
    static uint8_t big[kMaxScsiTransfer + 2048];
    uint8_t sense[kSenseLength];
    sg_io_hdr_t h;
    // kMaxScsiTransfer bytes is the largest transfer accepted. One byte more going out, or 2048
    // more coming in, is refused.
    EXPECT_EQ(BuildSgIoRequest(h, cdb, 10, nullptr, 0, big, kMaxScsiTransfer, sense), 1);
    EXPECT_EQ(BuildSgIoRequest(h, cdb, 10, nullptr, 0, big, kMaxScsiTransfer + 1, sense), 0);
    EXPECT_EQ(BuildSgIoRequest(h, cdb, 10, big, kMaxScsiTransfer + 2048, nullptr, 0, sense), 0);
    // CDB lengths 0 and 17 are refused, and so is a nonzero data length paired with a null buffer.
    EXPECT_EQ(BuildSgIoRequest(h, cdb, 0, nullptr, 0, nullptr, 0, sense), 0);
    EXPECT_EQ(BuildSgIoRequest(h, cdb, 17, nullptr, 0, nullptr, 0, sense), 0);
    EXPECT_EQ(BuildSgIoRequest(h, cdb, 10, nullptr, 100, nullptr, 0, sense), 0);
}

TEST(SgIoResult, MapsToGoodFailedOrSense) {
    struct Case {
        const char* what;
        int ioctlResult;
        uint8_t status;
        uint16_t host, driver;
        uint8_t senseWritten;
        uint8_t sense0, sense2;
        int expected;
    };
    // A failed ioctl, a nonzero host status, driver status 0x06 or SCSI status 0x08 each give
    // kScsiFailed. Status 0x02 with driver status 0x08 gives kScsiCheckSense only when sense was
    // written and its key is nonzero.
    const Case cases[] = {
        {"ioctl failed", -1, 0, 0, 0, 0, 0, 0, kScsiFailed},
        {"good", 0, 0x00, 0, 0, 0, 0, 0, kScsiGood},
        {"host adapter error", 0, 0x00, 0x03, 0, 0, 0, 0, kScsiFailed},
        {"driver timeout", 0, 0x00, 0, 0x06, 0, 0, 0, kScsiFailed},
        {"busy", 0, 0x08, 0, 0, 0, 0, 0, kScsiFailed},
        {"check condition without sense", 0, 0x02, 0, 0x08, 0, 0, 0, kScsiFailed},
        {"check condition, sense key 0", 0, 0x02, 0, 0x08, 18, 0x70, 0x00, kScsiFailed},
        {"check condition, medium error", 0, 0x02, 0, 0x08, 18, 0x70, 0x03, kScsiCheckSense},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sg_io_hdr_t h{};
        h.status = c.status;
        h.host_status = c.host;
        h.driver_status = c.driver;
        h.sb_len_wr = c.senseWritten;
        // The sense uses the fixed-format layout: byte 0 is the response code, byte 2 the sense
        // key, byte 7 the additional length (10, so 18 bytes in all), and bytes 12 and 13 the ASC
        // and ASCQ.
        uint8_t sense[kSenseLength] = {c.sense0, 0, c.sense2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x01};
        uint8_t last[kSenseLength];
        // Filling with 0xEE shows which bytes of last MapSgIoResult overwrote or cleared.
        std::memset(last, 0xEE, sizeof last);
        EXPECT_EQ(MapSgIoResult(c.ioctlResult, h, sense, last), c.expected);
        if (c.expected == kScsiCheckSense) {
            EXPECT_EQ(SenseKey(last), 3);
            EXPECT_EQ(SenseAsc(last), 0x0C);
            EXPECT_EQ(SenseAscq(last), 0x01);
            EXPECT_EQ(last[20], 0) << "sense beyond what the drive wrote must be cleared";
        }
    }
}

TEST(SgIoResult, DescriptorSenseBecomesFixed) {
    sg_io_hdr_t h{};
    h.status = 0x02;
    h.driver_status = 0x08;
    h.sb_len_wr = 8;
    // Descriptor-format sense (0x72) carries the key, ASC and ASCQ in bytes 1 to 3. The test
    // expects them moved into their fixed-format places in last, where the Sense* readers look.
    const uint8_t sense[kSenseLength] = {0x72, 0x02, 0x04, 0x08};
    uint8_t last[kSenseLength];
    ASSERT_EQ(MapSgIoResult(0, h, sense, last), kScsiCheckSense);
    EXPECT_EQ(SenseKey(last), 2);
    EXPECT_EQ(SenseAsc(last), 0x04);
    EXPECT_EQ(SenseAscq(last), 0x08);
}

TEST(SgIoDiscovery, FindsOpticalDrivesWithTheirGenericTwins) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    const fs::path block = fs::path(dir.Path()) / "sys/class/block";
    // Of these names, only sr10, sr2 and sr0 are expected back, so sda and srx must be skipped.
    // They come back in numeric order, so sr10 follows sr2 even though as text it sorts before it.
    for (const char* name : {"sr10", "sda", "sr2", "sr0", "srx"}) fs::create_directories(block / name);
    fs::create_directories(block / "sr2/device/scsi_generic/sg4");
    // sysfs is read under the temporary root, while the device paths are built under the /dev that
    // is passed in.
    const auto drives = FindOpticalDrives(dir.Path() + "/sys", "/dev");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].blockPath, "/dev/sr0");
    // A drive with no scsi_generic entry gets an empty generic path.
    EXPECT_EQ(drives[0].genericPath, "");
    EXPECT_EQ(drives[1].blockPath, "/dev/sr2");
    EXPECT_EQ(drives[1].genericPath, "/dev/sg4");
    EXPECT_EQ(drives[2].blockPath, "/dev/sr10");

    // A missing sysfs root gives an empty list, not a failure.
    EXPECT_TRUE(FindOpticalDrives(dir.Path() + "/nothing", "/dev").empty());
}

TEST(SgIoTransport, AnUnopenableDeviceIsSkipped) {
    CSgIoTransport t("/nonexistent/sr9");
    EXPECT_EQ(t.EnumerateDevices(), 0);
    // The failed open is kept as an error rather than counted as a device. After that, selecting
    // index 0 and executing a command both fail.
    EXPECT_EQ(t.OpenErrors().size(), 1u);
    EXPECT_EQ(t.SelectDevice(0), 0);
    const uint8_t cdb[6] = {};
    EXPECT_EQ(t.Execute(cdb, 6, nullptr, 0, nullptr, 0), kScsiFailed);
}

}  // namespace
}  // namespace lumivale
