// `lumivale burn` and `lumivale drives` end to end, recording on the
// simulated recorder and comparing with what `lumivale iso` writes.

#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/common/test_util.h"
#include "tests/discimage/dvd_folder_fixture.h"

namespace lumivale {
namespace {

using test::Quote;

// A small DVD-Video folder of random bytes under IFO tables that read; 1151
// sectors of image, so the last write is short.
const std::pair<const char*, size_t> kFiles[] = {
    {"VIDEO_TS.IFO", 12288}, {"VIDEO_TS.BUP", 12288}, {"VTS_01_0.IFO", 20000},
    {"VTS_01_1.VOB", 622593}, {"VTS_01_0.BUP", 20000},
};

// Each test gets its own temporary directory with a fresh random DVD-Video folder under
// disc/VIDEO_TS. The helpers run the built lumivale program and read back what the simulator
// leaves.
class BurnCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Random file contents make any wrong offset in the recorded image show up as a byte
        // mismatch.
        std::ifstream random("/dev/urandom", std::ios::binary);
        ASSERT_EQ(::system(("mkdir -p " + Quote(dir_ / "disc/VIDEO_TS")).c_str()), 0);
        for (const auto& [name, size] : kFiles) {
            std::vector<uint8_t> bytes(size);
            random.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
            test::WriteFileBytes(dir_ / ("disc/VIDEO_TS/" + std::string(name)), bytes);
        }
        // This is written after the random fill, so the IFO tables read, which burning a folder
        // requires.
        test::WriteMinimalNavigation(dir_ / "disc/VIDEO_TS", 1);
    }
    // A fixed build time makes two images of one folder byte-identical.
    test::CommandResult Lumivale(const std::string& args) {
        // 2>&1 folds error messages into the captured output that the tests search.
        return test::Run("SOURCE_DATE_EPOCH=1700000000 " + Quote(test::BuiltProgram("lumivale")) + " " + args +
                         " 2>&1");
    }
    test::CommandResult Burn(const std::string& device, const std::string& more = "") {
        // Device strings take the form simulate:<medium>[,options]:<output file>, as the tests
        // below build them.
        return Lumivale("burn " + Quote(dir_ / "disc") + " --label Holiday --device " +
                        Quote(device) + " " + more);
    }
    // The WRITE(10) commands of a simulator log: (address, blocks).
    static std::vector<std::pair<uint32_t, uint32_t>> Writes(const std::string& log) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        std::istringstream in(test::ReadFileText(log));
        std::string line;
        while (std::getline(in, line)) {
            // Only lines that start with the WRITE(10) opcode are parsed; each holds the ten CDB
            // bytes in hex.
            if (line.rfind("2A ", 0) != 0) continue;
            unsigned b[10];
            std::sscanf(line.c_str(), "%x %x %x %x %x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3],
                        &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
            // The address is bytes 2 to 5, big-endian, and the block count is bytes 7 and 8. For
            // example, 2A 00 00 00 04 70 00 00 0F 00 gives (1136, 15).
            out.emplace_back(b[2] << 24 | b[3] << 16 | b[4] << 8 | b[5], b[7] << 8 | b[8]);
        }
        return out;
    }
    static std::string LastLine(const std::string& output) {
        std::string s = output;
        while (!s.empty() && s.back() == '\n') s.pop_back();
        // When no newline is left, rfind returns npos, and npos + 1 wraps to 0, so the whole text
        // is returned.
        return s.substr(s.rfind('\n') + 1);
    }
    test::TempDir dir_;
};

TEST_F(BurnCommand, RecordsTheFolderImageOnEachMedium) {
    const std::string iso = dir_ / "ref.iso";
    // The image from the iso command is the reference that every medium must reproduce exactly.
    ASSERT_EQ(Lumivale("iso " + Quote(dir_ / "disc") + " -o " + Quote(iso) + " --label Holiday").status, 0);
    const auto reference = test::ReadFileBytes(iso);
    const uint32_t blocks = uint32_t(reference.size() / 2048);
    // A block count that is a multiple of 16 would leave the short last write untested.
    ASSERT_NE(blocks % 16, 0u) << "the fixture must end with a short write";
    for (const char* medium : {"dvd-r", "dvd-rw", "dvd+r", "dvd+rw"}) {
        SCOPED_TRACE(medium);
        const std::string out = dir_ / (std::string(medium) + ".bin");
        const std::string log = dir_ / (std::string(medium) + ".log");
        const auto r = Burn(std::string("simulate:") + medium + ",log=" + log + ":" + out);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(LastLine(r.output), "Done!");
        EXPECT_TRUE(reference == test::ReadFileBytes(out)) << "the recorded bytes differ from the image";
        const auto writes = Writes(log);
        // Every write is 16 blocks except the last. 1151 blocks give 71 full writes at 0, 16, …
        // 1120 and one write of 15 blocks at 1136, 72 writes in all.
        ASSERT_EQ(writes.size(), blocks / 16 + 1);
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].first, 16 * i);
            EXPECT_EQ(writes[i].second, i + 1 < writes.size() ? 16u : blocks % 16);
        }
    }
}

TEST_F(BurnCommand, VerifyReadsEachDiscBackAndNamesTheFirstBadSector) {
    struct Case {
        const char* device;  // simulated medium and options
        int copies;
        int status;
        const char* says;  // in the output
    };
    // damage=700 makes the simulated disc read back changed at block 700 even though recording
    // succeeded. Verification must then fail with status 1 and name that sector.
    const Case cases[] = {
        {"dvd-r", 2, 0, "every sector matches its image"},
        {"dvd+rw", 1, 0, "every sector matches its image"},
        // Recorded well but one block reads back changed: that sector is named.
        {"dvd-r,damage=700", 1, 1, "does not match its image from sector 700 on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const std::string out = dir_ / "verified.bin";
        const std::string log = dir_ / "verified.log";
        const auto r = Burn(std::string("simulate:") + c.device + ",log=" + log + ":" + out,
                            "--verify --copies " + std::to_string(c.copies) + " --wait 1");
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // The disc is read back in the drive, before it is ejected.
        const std::string commands = test::ReadFileText(log);
        // 28 is the logged read opcode and 1B the eject; the first read must come before the last
        // eject. The leading newline means a match on the log's very first line is not counted.
        const size_t firstRead = commands.find("\n28 "), eject = commands.rfind("\n1B ");
        EXPECT_NE(firstRead, std::string::npos);
        EXPECT_LT(firstRead, eject);
    }
}

TEST_F(BurnCommand, TheRecordedDiscReadsBackThroughIsoAndUdf) {
    LUMIVALE_REQUIRE_PROGRAM("isoinfo");
    LUMIVALE_REQUIRE_PROGRAM("7z");
    const std::string out = dir_ / "disc.bin";
    // The recorded file is then read as a disc by two outside tools, once through ISO 9660 and
    // once through UDF, and the title VOB is compared with its source.
    ASSERT_EQ(Burn("simulate:dvd-rw:" + out).status, 0);
    const std::string vob = dir_ / "disc/VIDEO_TS/VTS_01_1.VOB";
    EXPECT_EQ(test::Run("isoinfo -i " + Quote(out) + " -x '/VIDEO_TS/VTS_01_1.VOB;1' > " +
                        Quote(dir_ / "iso9660.vob") + " && cmp " + Quote(dir_ / "iso9660.vob") + " " +
                        Quote(vob)).status,
              0);
    EXPECT_EQ(test::Run("7z x -tudf -o" + Quote(dir_ / "udf") + " " + Quote(out) + " >/dev/null && cmp " +
                        Quote(dir_ / "udf/VIDEO_TS/VTS_01_1.VOB") + " " + Quote(vob)).status,
              0);
}

TEST_F(BurnCommand, AnImageFileIsRecordedByteForByte) {
    const std::string iso = dir_ / "ref.iso";
    ASSERT_EQ(Lumivale("iso " + Quote(dir_ / "disc") + " -o " + Quote(iso)).status, 0);
    const std::string out = dir_ / "out.bin";
    // An existing image is burned instead of a folder, so no label is passed, and --speed 4x must
    // not change the recorded bytes.
    const auto r = Lumivale("burn " + Quote(iso) + " --speed 4x --device " + Quote("simulate:dvd+rw:" + out));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::Run("cmp " + Quote(iso) + " " + Quote(out)).status, 0);
}

TEST_F(BurnCommand, CopiesAndTestWrite) {
    const auto three = Burn("simulate:dvd+r:" + (dir_ / "c.bin"), "--copies 3");
    EXPECT_EQ(three.status, 0) << three.output;
    size_t asks = 0;
    // p is moved past each match so that no occurrence is counted twice. Three copies ask twice,
    // once between each pair of discs.
    for (size_t p = 0; (p = three.output.find("Please insert another blank disc.", p)) != std::string::npos; ++p)
        ++asks;
    EXPECT_EQ(asks, 2u);
    EXPECT_EQ(LastLine(three.output), "Done!");

    // A test recording leaves a DVD-R blank; DVD+R has no test mode.
    const auto minus = Burn("simulate:dvd-r:" + (dir_ / "t-.bin"), "--test");
    EXPECT_EQ(minus.status, 0) << minus.output;
    // An empty output file is how the simulator shows a disc left blank.
    EXPECT_TRUE(test::ReadFileBytes(dir_ / "t-.bin").empty());
    const auto plus = Burn("simulate:dvd+r:" + (dir_ / "t+.bin"), "--test");
    EXPECT_EQ(plus.status, 0) << plus.output;
    EXPECT_FALSE(test::ReadFileBytes(dir_ / "t+.bin").empty());
}

// Between copies: without a terminal the drive is watched for the next
// blank disc (here one is put in at once, or none comes); on a terminal the
// user presses Enter when it is in, or q to stop.
TEST_F(BurnCommand, CopiesWaitForTheNextDisc) {
    LUMIVALE_REQUIRE_PROGRAM("script");
    const std::string disc = dir_ / "w.bin";
    // manual makes the simulated drive wait for the user. A file named after the output with
    // .insert added stands for the next blank disc being put in.
    const std::string device = "simulate:dvd-r,manual:" + disc;
    const std::string burn = Quote(test::BuiltProgram("lumivale")) + " burn " + Quote(dir_ / "disc") +
                             " --copies 2 --device " + Quote(device);
    struct Case {
        const char* name;
        bool terminal;
        const char* keys;    // typed on the terminal
        bool blankPutIn;     // the user puts the next disc in
        int status;
        const char* last;    // the last line said
    } cases[] = {
        {"watching the drive", false, "", true, 0, "Done!"},
        {"watching the drive, no disc comes", false, "", false, 1, "Stopped after 1 of 2 discs."},
        {"Enter on a terminal", true, "\n", true, 0, "Done!"},
        {"q on a terminal", true, "q\n", false, 0, "Stopped after 1 of 2 discs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The .insert file is set or removed before each case, so one case's disc does not carry
        // over into the next.
        if (c.blankPutIn) test::WriteFileText(disc + ".insert", "");
        else std::remove((disc + ".insert").c_str());
        const std::string command = burn + " --wait 2";
        // script runs the command on a pseudo-terminal, feeds it the keys from printf and discards
        // its typescript to /dev/null. Without script, the program would see no terminal.
        const auto r = c.terminal ? test::Run("printf '" + std::string(c.keys) + "' | script -qec " + Quote(command) +
                                              " /dev/null")
                                  : test::Run(command);
        // Stopping with q counts as success (status 0), while a wait that runs out gives status 1;
        // both end after one of two discs.
        EXPECT_EQ(r.status, c.status) << r.output;
        std::string out = r.output;
        // Terminal output ends lines with CR LF; dropping the CR lets LastLine compare plain text.
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        EXPECT_EQ(LastLine(out), c.last) << out;
        const bool asked = out.find("Put the next blank disc in the drive, then press Enter") != std::string::npos;
        // The Enter prompt appears only on a terminal; without one, the drive is watched instead.
        EXPECT_EQ(asked, c.terminal) << out;
        if (!c.terminal && !c.blankPutIn) {
            // The 2 seconds in the message is the --wait value passed above.
            EXPECT_NE(out.find("No blank disc was put in the drive within 2 seconds."), std::string::npos) << out;
        }
    }
}

TEST_F(BurnCommand, FailuresEndWithTheirMessage) {
    struct Case {
        const char* medium;
        const char* lastMessage;
    };
    // Each simulated fault must end the output with its own message and a nonzero status, and no
    // disc may be reported done.
    const Case cases[] = {
        {"dvd-r,nonblank", "or the disc is not blank."},
        {"dvd-ram", "Please insert a blank DVD-R/RW or DVD+R/RW disc!"},
        {"dvd-rw-ro", "Please insert a blank DVD-R/RW or DVD+R/RW disc!"},
        {"dvd-r,write-error=100", "Write data failed."},
        {"dvd-rw,reserve-refused", "Unable to reserve track!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium);
        const auto r = Burn(std::string("simulate:") + c.medium + ":" + (dir_ / "f.bin"));
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_EQ(LastLine(r.output), c.lastMessage) << r.output;
        EXPECT_EQ(r.output.find("Done!"), std::string::npos);
    }
}

// A sparse image file of `sectors` (no disk space used) whose primary volume
// descriptor says so.
void SparseImage(const std::string& path, uint32_t sectors) {
    // Only sectors 0 to 16 are written: a zeroed system area followed by the primary volume
    // descriptor in sector 16.
    std::vector<uint8_t> head(17 * 2048, 0);
    uint8_t* pvd = head.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    // The volume space size at bytes 80 to 87 is stored both-endian, as ISO 9660 lays it out. For
    // 2297888 = 0x00231020, bytes 80 to 83 are 20 10 23 00 and bytes 84 to 87 are 00 23 10 20.
    for (int i = 0; i < 4; ++i) {
        pvd[80 + i] = uint8_t(sectors >> (8 * i));
        pvd[87 - i] = uint8_t(sectors >> (8 * i));
    }
    test::WriteFileBytes(path, head);
    // truncate extends the file to its full size as a hole, so no disk space is used beyond the
    // header.
    ASSERT_EQ(::truncate(path.c_str(), off_t(sectors) * 2048), 0);
}

// What is given as an image must be one: random bytes and a cut image are
// refused before anything is recorded.
TEST_F(BurnCommand, OnlyWholeDiscImagesAreRecorded) {
    const std::string iso = dir_ / "good.iso";
    ASSERT_EQ(Lumivale("iso " + Quote(dir_ / "disc") + " -o " + Quote(iso)).status, 0);
    auto bytes = test::ReadFileBytes(iso);
    // Half of a valid image keeps its descriptors but ends before the size they declare.
    bytes.resize(bytes.size() / 2);
    test::WriteFileBytes(dir_ / "cut.iso", bytes);
    std::vector<uint8_t> noise(64 * 2048);
    // 64 sectors reach past sector 16, where a volume descriptor would be looked for.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 + i / 7);
    test::WriteFileBytes(dir_ / "noise.iso", noise);
    const struct {
        const char* file;
        const char* said;
    } cases[] = {{"cut.iso", "the image is cut short"}, {"noise.iso", "no ISO 9660 volume descriptor"}};
    for (const auto& c : cases) {
        const auto r = Lumivale("burn " + Quote(dir_ / c.file) + " --device " + Quote("simulate:dvd-r:" + (dir_ / "n.bin")));
        EXPECT_EQ(r.status, 1) << c.file << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        // The refusal must come before recording starts, so the output stays empty.
        EXPECT_TRUE(test::ReadFileBytes(dir_ / "n.bin").empty()) << c.file;
    }
    // A folder is recorded only when its IFOs read.
    test::WriteFileText(dir_ / "disc/VIDEO_TS/VTS_01_0.IFO", "not an IFO");
    const auto r = Burn("simulate:dvd-r:" + (dir_ / "f.bin"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("VTS_01_0.IFO: not a DVD-Video title set"), std::string::npos) << r.output;
    EXPECT_TRUE(test::ReadFileBytes(dir_ / "f.bin").empty());
}

// An image with a UDF file system alone (no ISO 9660 bridge) is a disc image
// too: ours with its ISO 9660 descriptors blanked, and one that mkudffs made.
// A UDF-only image cut before the end of its partition is still refused.
TEST_F(BurnCommand, RecordsAUdfOnlyImage) {
    const std::string bridge = dir_ / "bridge.iso";
    ASSERT_EQ(Lumivale("iso " + Quote(dir_ / "disc") + " -o " + Quote(bridge)).status, 0);
    auto bytes = test::ReadFileBytes(bridge);
    // Sectors 16 and 17 hold the ISO 9660 primary volume descriptor and its
    // terminator, 18 to 20 the UDF recognition sequence (BEA01, NSR02, TEA01),
    // which moves up to start at 16 as it does without a bridge.
    std::copy(bytes.begin() + 18 * 2048, bytes.begin() + 21 * 2048, bytes.begin() + 16 * 2048);
    std::fill(bytes.begin() + 19 * 2048, bytes.begin() + 21 * 2048, uint8_t(0));
    test::WriteFileBytes(dir_ / "udf.iso", bytes);
    // isoinfo must no longer find ISO 9660, while udfinfo must still accept the UDF volume.
    EXPECT_NE(test::Run("isoinfo -d -i " + Quote(dir_ / "udf.iso") + " 2>&1").output.find("NOT in ISO 9660"),
              std::string::npos);
    const auto udfinfo = test::Run("udfinfo " + Quote(dir_ / "udf.iso") + " 2>&1");
    ASSERT_EQ(udfinfo.status, 0) << udfinfo.output;
    // The cut is made after the descriptors moved, so udf-cut.iso is UDF-only as well.
    bytes.resize(bytes.size() / 2);
    test::WriteFileBytes(dir_ / "udf-cut.iso", bytes);
    const std::string made = dir_ / "mkudffs.iso";
    test::WriteFileText(made, "");
    // A 3000-sector sparse file, which mkudffs then formats in place.
    ASSERT_EQ(::truncate(made.c_str(), off_t(3000) * 2048), 0);
    const auto mkudffs = test::Run("mkudffs --media-type=dvd --blocksize=2048 --label=Holiday " + Quote(made) + " 2>&1");
    ASSERT_EQ(mkudffs.status, 0) << mkudffs.output;

    for (const char* image : {"udf.iso", "mkudffs.iso"}) {
        SCOPED_TRACE(image);
        const std::string out = dir_ / "udf.bin";
        const auto r = Lumivale("burn " + Quote(dir_ / image) + " --device " + Quote("simulate:dvd-r:" + out));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(LastLine(r.output), "Done!");
        // Both UDF-only images must be recorded unchanged, byte for byte.
        EXPECT_TRUE(test::ReadFileBytes(dir_ / image) == test::ReadFileBytes(out)) << "the recorded bytes differ";
    }
    const auto cut = Lumivale("burn " + Quote(dir_ / "udf-cut.iso") + " --device " +
                              Quote("simulate:dvd-r:" + (dir_ / "cut.bin")));
    EXPECT_EQ(cut.status, 1) << cut.output;
    EXPECT_NE(cut.output.find("the image is cut short"), std::string::npos) << cut.output;
    EXPECT_TRUE(test::ReadFileBytes(dir_ / "cut.bin").empty());
}

TEST_F(BurnCommand, SourceSizeLimitOfA47GBDisc) {
    const std::string big = dir_ / "big.iso", fits = dir_ / "fits.iso";
    // 2297887 sectors (4706072576 bytes) is the largest size accepted; one sector more is refused.
    SparseImage(big, 2297888);
    SparseImage(fits, 2297887);
    const auto refused = Lumivale("burn " + Quote(big) + " --device " + Quote("simulate:dvd-r:" + (dir_ / "b.bin")));
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(LastLine(refused.output), "The source data size is too big to fit in a 4.7GB DVD disc.");
    // A test recording on DVD-R runs the whole sequence without storing 4.7 GB.
    const auto accepted = Lumivale("burn " + Quote(fits) + " --test --device " +
                                   Quote("simulate:dvd-r:" + (dir_ / "a.bin")));
    EXPECT_EQ(accepted.status, 0) << accepted.output;
    EXPECT_EQ(LastLine(accepted.output), "Done!");
}

TEST_F(BurnCommand, DrivesList) {
    const auto sim = Lumivale("drives --device " + Quote("simulate:dvd-r:" + (dir_ / "d.bin")));
    EXPECT_EQ(sim.status, 0);
    // The simulated drive is listed by its identification, after a tab.
    EXPECT_NE(sim.output.find("\tLUMIVALE SIMULATED DVDRW 1.0"), std::string::npos) << sim.output;

    glob_t g{};
    // Real drives would be listed instead of the no-drive message, so the rest runs only on
    // machines with no sr block device.
    const bool haveDrives = ::glob("/sys/class/block/sr*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    if (haveDrives) GTEST_SKIP() << "this machine has optical drives";
    const auto none = Lumivale("drives");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(LastLine(none.output), "No DVD +-R/RW Drive Found!");
    // With no drive present, burning to /dev/sr0 must fail.
    const auto burn = Burn("/dev/sr0");
    EXPECT_NE(burn.status, 0);
}

}  // namespace
}  // namespace lumivale
