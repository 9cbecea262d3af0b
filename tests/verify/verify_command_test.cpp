// `lumivale verify` end to end: the DVD folders and image the program makes
// verify clean, and each damaged copy is named by the finding of its fault,
// in its file and at its place.

#include <gtest/gtest.h>

#include <cstring>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/ifo_reader.h"
#include "dvdvideo/ps_syntax.h"
#include "tests/common/test_util.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The built program's path, quoted for the shell.
std::string Lumivale() { return Quote(test::BuiltProgram("lumivale")); }

void Make(const std::string& commandLine) {
    const auto r = test::Run(commandLine);
    // A failed command stops only this helper; the message shows the command and its output.
    ASSERT_EQ(r.status, 0) << commandLine << "\n" << r.output;
}

std::string Hex(uint64_t v) {
    char text[24];
    // Upper-case hex with a 0x prefix, as the verify output gives byte places: 4660 gives
    // "0x1234".
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// The folders every case starts from, made once by the real program from a
// few seconds of ffmpeg's test sources.
class VerifyCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without ffmpeg no fixtures are made and dir_ stays null; SetUp's REQUIRE runs before it
        // dereferences dir_, so every test skips.
        if (!test::HaveProgram("ffmpeg")) return;
        dir_ = new test::TempDir;
        const test::TempDir& d = *dir_;
        // Two seconds of test picture and tone coded as MPEG-4 video; each clip appends its own
        // audio options.
        const std::string ff = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                               "sine=frequency=300:sample_rate=44100 -t 2 -c:v mpeg4 ";
        Make(ff + "-c:a aac -ar 48000 -ac 2 " + Quote(d / "a.mp4"));
        // A second input with six-channel AC-3, for the multi-input title.
        Make(ff + "-c:a ac3 -ar 48000 -ac 6 " + Quote(d / "b.mkv"));
        Make("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480 -frames:v 1 " + Quote(d / "p1.jpg"));
        Make("ffmpeg -v error -y -f lavfi -i mandelbrot=size=640x480 -frames:v 1 " + Quote(d / "p2.png"));
        test::WriteFileText(d / "a.srt", "1\n00:00:00,500 --> 00:00:02,000\nHello\n\n");
        Make(Lumivale() + " video -y " + Quote(d / "a.mp4") + " -o " + Quote(d / "ntsc"));
        Make(Lumivale() + " video -y --tv pal --aspect 4:3 " + Quote(d / "a.mp4") + " -o " + Quote(d / "pal"));
        // Two photos of 62 s: two chapters, so two cells.
        Make(Lumivale() + " slideshow -y --photos " + Quote(d / "p1.jpg") + " " + Quote(d / "p2.png") +
             " --show 62 --transition-time 1 --motion None --resolution low --tv pal -o " + Quote(d / "slides"));
        // Three inputs, a subtitle file on the first, LPCM audio and medium resolution.
        Make(Lumivale() + " video -y --resolution medium --audio lpcm -s 1:" + Quote(d / "a.srt") + " " +
             Quote(d / "a.mp4") + " " + Quote(d / "b.mkv") + " " + Quote(d / "a.mp4@1-2") + " -o " +
             Quote(d / "multi"));
        // The only image fixture, made from the NTSC folder.
        Make(Lumivale() + " iso -y " + Quote(d / "ntsc") + " -o " + Quote(d / "ntsc.iso"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
        // Checked before each test, as the last fixture the suite sets up.
        ASSERT_TRUE(fs::exists(*dir_ / "ntsc.iso")) << "the fixtures were not made";
    }
    static test::CommandResult Verify(const std::string& input, const std::string& options = {}) {
        // Options go before the input path; the result gives the exit status and the output.
        return test::Run(Lumivale() + " verify " + options + " " + Quote(input));
    }
    static test::TempDir* dir_;
};

test::TempDir* VerifyCommand::dir_ = nullptr;

// A damaged copy of a fixture: `damage` changes the files of the copy's
// VIDEO_TS folder (or the image) and gives the line the finding must print:
// its file and place, its check, and words of its description.
struct Damage {
    // Name shown by SCOPED_TRACE.
    const char* name;
    // Name under dir_ of the folder or image the copy starts from.
    const char* fixture;
    // Gets the copy's VIDEO_TS path, or the image path when the fixture is a file, and returns how
    // the wanted line must begin.
    std::function<std::string(const std::string& copy)> damage;
    // Words that must appear on that same line.
    const char* words;
};

// Title set 1's IFO as the reader sees it.
IfoTitleSet TitleSet(const std::string& videoTs) {
    IfoTitleSet ts;
    std::string why;
    // A parse failure fails the test but still returns the partly filled title set.
    EXPECT_TRUE(ParseTitleSet(ReadFileBytes(videoTs + "/VTS_01_0.IFO"), ts, why)) << why;
    return ts;
}

// Splits title set 1's VOB into two parts at its second VOBU, as the
// multiplexer splits a title at 1 GiB.
void SplitVob(const std::string& videoTs) {
    // Byte place of the second VOBU; `at` throws when the title has fewer than two VOBUs.
    const size_t at = size_t(TitleSet(videoTs).vobuStarts.at(1)) * 2048;
    const auto vob = ReadFileBytes(videoTs + "/VTS_01_1.VOB");
    WriteFileBytes(videoTs + "/VTS_01_1.VOB", std::vector<uint8_t>(vob.begin(), vob.begin() + long(at)));
    WriteFileBytes(videoTs + "/VTS_01_2.VOB", std::vector<uint8_t>(vob.begin() + long(at), vob.end()));
}

// Applies `change` to an IFO and its backup alike, so only the fault it
// makes shows.
void ChangeIfoAndBackup(const std::string& ifoPath, const std::function<void(std::vector<uint8_t>&)>& change) {
    auto bytes = ReadFileBytes(ifoPath);
    change(bytes);
    WriteFileBytes(ifoPath, bytes);
    // The backup's name swaps the last three characters, "IFO", for "BUP"; writing both keeps them
    // equal, so no backup finding hides the one under test.
    WriteFileBytes(ifoPath.substr(0, ifoPath.size() - 3) + "BUP", bytes);
}

// Moves the time stamp of title set 1's twentieth MPEG audio packet: `shift`
// gives the new one from the pack's clock reference and the old stamp (90 kHz).
// Returns the pack's sector.
uint32_t RestampAudioPacket(const std::string& videoTs, const std::function<uint32_t(uint32_t, uint32_t)>& shift) {
    auto vob = ReadFileBytes(videoTs + "/VTS_01_1.VOB");
    int seen = 0;
    for (size_t sector = 0; sector + 1 <= vob.size() / 2048; ++sector) {
        uint8_t* pack = vob.data() + sector * 2048;
        uint8_t* pes = pack + 14;
        // Assumes the packet at byte 14 of the pack; only MPEG audio stream 0xC0 packets with a
        // PTS count toward the twentieth.
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] != 0xC0 || (pes[7] & 0x80) == 0 || ++seen < 20)
            continue;
        // The clock reference divided by 300 is in 90 kHz units, the unit of the time stamp.
        const uint32_t scr = uint32_t(GetScr(pack + 4) / 300);
        PutTimeStamp(pes + 9, 2, shift(scr, GetTimeStamp(pes + 9)));
        WriteFileBytes(videoTs + "/VTS_01_1.VOB", vob);
        // The file is written after the one change, and the pack's sector is returned.
        return uint32_t(sector);
    }
    ADD_FAILURE() << "no twentieth MPEG audio packet";
    return 0;
}

TEST_F(VerifyCommand, WhatTheProgramMakesVerifiesClean) {
    const test::TempDir& d = *dir_;
    // Covers a folder given by its parent and by VIDEO_TS itself, and an image.
    for (const std::string& input : {d / "ntsc", d / "pal", d / "slides", d / "multi", d / "multi/VIDEO_TS",
                                    d / "ntsc.iso"}) {
        SCOPED_TRACE(input);
        const auto r = Verify(input);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(input + ": no problems found"), std::string::npos) << r.output;
    }
    // A title in two VOB parts reads as one run of sectors.
    fs::remove_all(d / "split");
    fs::copy(d / "ntsc", d / "split", fs::copy_options::recursive);
    SplitVob(d / "split/VIDEO_TS");
    const auto split = Verify(d / "split");
    EXPECT_EQ(split.status, 0) << split.output;

    // An image another program wrote reads the same way.
    if (test::HaveProgram("genisoimage")) {
        // An image from another program, to show the reader does not rely on this program's
        // layout.
        Make("genisoimage -quiet -dvd-video -V MULTI -o " + Quote(d / "multi.iso") + " " + Quote(d / "multi"));
        const auto other = Verify(d / "multi.iso");
        EXPECT_EQ(other.status, 0) << other.output;
    }

    const auto json = Verify(d / "slides", "--json");
    EXPECT_EQ(json.status, 0);
    // A clean run reports no findings, a count of 0 and as many VOB bytes read as VTS_01_1.VOB
    // holds.
    EXPECT_NE(json.output.find("\"status\": \"clean\", \"findings\": [], \"count\": 0, \"vob_bytes_read\": " +
                               std::to_string(fs::file_size(d / "slides/VIDEO_TS/VTS_01_1.VOB"))),
              std::string::npos)
        << json.output;
}

TEST_F(VerifyCommand, EachDamageIsNamedAtItsPlace) {
    const Damage cases[] = {
        {"a flipped next-VOBU pointer", "ntsc",
         [](const std::string& v) {
             const uint32_t sector = TitleSet(v).vobuStarts.at(1);
             auto vob = ReadFileBytes(v + "/VTS_01_1.VOB");
             // XOR 0x10 on the last byte of the big-endian pointer moves it by 16 sectors, to a
             // place no VOBU starts.
             vob[size_t(sector) * 2048 + NAV_PACK::DSI + DSI::NXT_VOBU + 3] ^= 0x10;
             WriteFileBytes(v + "/VTS_01_1.VOB", vob);
             return "VTS_01_1.VOB, sector " + std::to_string(sector) + " [nav-pack]: the next-VOBU pointer says";
         },
         "the next VOBU is"},
        {"a fast-forward pointer into a VOBU", "ntsc",
         [](const std::string& v) {
             const uint32_t sector = TitleSet(v).vobuStarts.at(1);
             auto vob = ReadFileBytes(v + "/VTS_01_1.VOB");
             // The last entry of the forward search table, numbered 19 in the finding; one sector
             // more points inside a VOBU.
             const size_t nearest = size_t(sector) * 2048 + NAV_PACK::DSI + DSI::FWDA + 4 * (DSI::SEARCH_ENTRIES - 1);
             PutBE32(vob.data(), nearest, GetBE32(vob.data(), nearest) + 1);
             WriteFileBytes(v + "/VTS_01_1.VOB", vob);
             return "VTS_01_1.VOB, sector " + std::to_string(sector) + " [nav-pack]: its forward search pointer 19";
         },
         "where no VOBU of its cell starts"},
        {"a truncated VOB", "ntsc",
         [](const std::string& v) {
             const std::string vob = v + "/VTS_01_1.VOB";
             // Half the file plus 1000 bytes leaves a partial last pack: for 4,000,000 bytes, a
             // cut at 2,001,000 falls in sector 977.
             const uint64_t cut = fs::file_size(vob) / 2 + 1000;
             fs::resize_file(vob, cut);
             return "VTS_01_1.VOB, sector " + std::to_string(cut / 2048) + " [vob-files]: ends in a partial pack";
         },
         "cut short"},
        {"a missing VOB part", "ntsc",
         [](const std::string& v) {
             SplitVob(v);
             // Renaming the second part to the third leaves a gap at part 2.
             fs::rename(v + "/VTS_01_2.VOB", v + "/VTS_01_3.VOB");
             return std::string("VTS_01_2.VOB [vob-files]: missing, but VTS_01_3.VOB is there");
         },
         "everything from the gap on is lost"},
        {"a cell sector off by one in C_ADT", "slides",
         [](const std::string& v) {
             // One entry past the start of the table is the second cell; the slideshow has two
             // cells.
             const size_t entry = TitleSet(v).cellAddressesFileOffset + C_ADT::ENTRY_SIZE;  // the second cell
             ChangeIfoAndBackup(v + "/VTS_01_0.IFO", [&](std::vector<uint8_t>& b) {
                 PutBE32(b.data(), entry + C_ADT::START_SECTOR, GetBE32(b.data(), entry + C_ADT::START_SECTOR) + 1);
             });
             return "VTS_01_0.IFO, byte " + Hex(entry) + " [cells]: VTS_C_ADT entry 2 (VOB 1 cell 2)";
         },
         "the cell's VOBUs span"},
        {"a BUP that differs from its IFO", "ntsc",
         [](const std::string& v) {
             auto bup = ReadFileBytes(v + "/VTS_01_0.BUP");
             // Only the backup changes, in one byte, so the finding counts 1 differing byte at
             // 0x1234.
             bup[0x1234] ^= 0xFF;
             WriteFileBytes(v + "/VTS_01_0.BUP", bup);
             return std::string("VTS_01_0.BUP, byte 0x1234 [backup]: differs from VTS_01_0.IFO");
         },
         "1 bytes, the first at byte 0x1234"},
        {"a first-play jump to a missing title", "pal",
         [](const std::string& v) {
             // Commands follow the chain and its command table header; byte 5 of the first command
             // holds the title number, set to 9 where the PAL disc has 1 title.
             const size_t command = 0x400 + PGC::SIZE + PGC_COMMAND_TBL::COMMANDS;
             ChangeIfoAndBackup(v + "/VIDEO_TS.IFO", [&](std::vector<uint8_t>& b) { b[command + 5] = 9; });
             return "VIDEO_TS.IFO, byte " + Hex(command) + " [jumps]: first-play chain, pre command 1";
         },
         "jumps to title 9, but the disc has 1 title"},
        {"a title-menu jump to a missing title", "multi",
         [](const std::string& v) {
             // The menu's second command: "if GPRM0 == GPRM1 jump to title 1".
             const size_t command = 2 * 2048 + 0x20 + PGC::SIZE + PGC_COMMAND_TBL::COMMANDS + 8;
             ChangeIfoAndBackup(v + "/VIDEO_TS.IFO", [&](std::vector<uint8_t>& b) { b[command + 5] = 7; });
             return "VIDEO_TS.IFO, byte " + Hex(command) + " [jumps]: menu chain 1, pre command 2";
         },
         "jumps to title 7, but the disc has 3 titles"},
        {"a time-map entry between VOBUs", "ntsc",
         [](const std::string& v) {
             // The first entry of the first time map; one sector more lands between VOBU starts.
             const size_t entry = TitleSet(v).timeMaps.at(0).fileOffset;
             ChangeIfoAndBackup(v + "/VTS_01_0.IFO",
                                [&](std::vector<uint8_t>& b) { PutBE32(b.data(), entry, GetBE32(b.data(), entry) + 1); });
             return "VTS_01_0.IFO, byte " + Hex(entry) + " [time-map]: time map 1 entry 1 (1 s) points at sector";
         },
         "which is no VOBU start"},
        {"an audio packet stamped 50 ms before its pack's clock reference", "ntsc",
         [](const std::string& v) {
             // 4500 ticks at 90 kHz is 50 ms before the pack's clock reference.
             const uint32_t sector = RestampAudioPacket(v, [](uint32_t scr, uint32_t) { return scr - 4500; });
             return "VTS_01_1.VOB, sector " + std::to_string(sector) + " [audio-timing]: audio stream 1 (MPEG): 1 of";
         },
         "packets arrive after their presentation time (time stamp earlier than the pack's clock reference), here "
         "by 50.0 ms"},
        {"an audio frame held back a second: the packets behind it overflow the buffer", "ntsc",
         [](const std::string& v) {
             // The first packet that no longer fits is named, a few packs on.
             RestampAudioPacket(v, [](uint32_t, uint32_t pts) { return pts + 90000; });
             return std::string("VTS_01_1.VOB, sector ");
         },
         "packets arrive too early: the 4096-byte decoder buffer would hold"},
        {"an ISO 9660 record pointing at the wrong extent", "ntsc.iso",
         [](const std::string& image) {
             auto bytes = ReadFileBytes(image);
             const std::string id = "VTS_01_1.VOB;1";
             const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end()) - bytes.begin();
             // The file identifier follows the 33-byte fixed part of an ISO 9660 directory record;
             // the extent is stored both little-endian at byte 2 and big-endian at byte 6.
             const size_t record = size_t(at) - 33;
             const uint32_t extent = GetLE32(bytes.data(), record + 2);
             PutLE32(bytes.data(), record + 2, extent + 1);
             // Both copies change, so the record agrees with itself and only its disagreement with
             // UDF shows.
             PutBE32(bytes.data(), record + 6, extent + 1);
             WriteFileBytes(image, bytes);
             return fs::path(image).filename().string() + ", byte " + Hex(record) + " [image]: VTS_01_1.VOB: the ISO 9660 record points at sector " +
                    std::to_string(extent + 1) + ", UDF at sector " + std::to_string(extent);
         },
         "players reading UDF and computers reading ISO 9660 get different data"},
    };
    const test::TempDir& d = *dir_;
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = d / "copy";
        fs::remove_all(copy);
        fs::remove(d / "copy.iso");
        // Folder fixtures are copied to "copy", the image fixture to "copy.iso"; both are cleared
        // first.
        const bool image = fs::is_regular_file(d / c.fixture);
        const std::string input = image ? d / "copy.iso" : copy;
        fs::copy(d / c.fixture, input, fs::copy_options::recursive);
        const std::string line = c.damage(image ? input : copy + "/VIDEO_TS");
        const auto r = Verify(input);
        EXPECT_EQ(r.status, 1) << r.output;
        // A leading newline lets the wanted line match at the start of the output; `found` is that
        // one line.
        const std::string output = "\n" + r.output;
        const auto at = output.find("\n" + line);
        ASSERT_NE(at, std::string::npos) << "wanted: " << line << "\n" << r.output;
        const std::string found = output.substr(at + 1, output.find('\n', at + 1) - at - 1);
        EXPECT_NE(found.find(c.words), std::string::npos) << found;
        // Every finding's line also carries an "Effect: " part.
        EXPECT_NE(found.find("Effect: "), std::string::npos) << found;

        const auto json = Verify(input, "--json");
        EXPECT_EQ(json.status, 1);
        EXPECT_NE(json.output.find("\"status\": \"findings\""), std::string::npos) << json.output;
    }
}

// VOBs no DVD holds are named at once and not read: a sparse part of a
// terabyte took minutes to scan. A folder larger than a disc is refused as a
// whole; a part beyond 1 GiB in a folder that fits, by itself.
TEST_F(VerifyCommand, VobsTooLargeForADvdAreNamedWithoutBeingRead) {
    const test::TempDir& d = *dir_;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint64_t>> sizes;  // VOB part and its new size
        const char* file;                                    // named in the finding
        const char* words;
    };
    const uint64_t gib = uint64_t(1) << 30;
    const Case cases[] = {
        {"terabyte part", {{"VTS_01_1.VOB", gib << 10}}, "VIDEO_TS [vob-files]", "more than a DVD holds"},
        {"two GiB part", {{"VTS_01_1.VOB", 2 * gib}}, "VTS_01_1.VOB [vob-files]", "more than a VOB part holds"},
        {"parts past a disc",
         {{"VTS_01_1.VOB", gib}, {"VTS_01_2.VOB", gib}, {"VTS_01_3.VOB", gib}, {"VTS_01_4.VOB", gib},
          {"VTS_01_5.VOB", gib}, {"VTS_01_6.VOB", gib}, {"VTS_01_7.VOB", gib}, {"VTS_01_8.VOB", gib}},
         "VIDEO_TS [vob-files]",
         "more than a DVD holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = d / (std::string("large-") + c.name);
        fs::remove_all(copy);
        fs::copy(d / "ntsc", copy, fs::copy_options::recursive);
        for (const auto& [part, bytes] : c.sizes) {
            const std::string path = copy + "/VIDEO_TS/" + part;
            // resize_file needs an existing file, so absent parts are created empty first.
            if (!fs::exists(path)) WriteFileBytes(path, {});
            fs::resize_file(path, bytes);
        }
        // The 60-second limit fails the status check if verify starts reading the sizes it should
        // refuse.
        const auto r = test::Run("timeout 60 " + Lumivale() + " verify " + Quote(copy));
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string line = std::string(c.file) + ": not read";
        const size_t at = r.output.find(line);
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_NE(r.output.substr(at, r.output.find('\n', at) - at).find(c.words), std::string::npos) << r.output;
        // Removed at once, since each copy is this large.
        fs::remove_all(copy);
    }
}

// Its own small folder: the suite's fixtures take longer than this test.
TEST(VerifyRecordedDisc, IsCheckedThroughTheRecorder) {
    LUMIVALE_REQUIRE_PROGRAM("ffmpeg");
    test::TempDir d;
    Make("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=300 -t 2 "
         "-c:v mpeg4 -c:a aac -ar 48000 " + Quote(d / "a.mp4"));
    Make(Lumivale() + " video -y " + Quote(d / "a.mp4") + " -o " + Quote(d / "ntsc"));
    const std::string disc = d / "recorded.bin";
    // The simulated recorder writes the disc to the file `disc`.
    Make(Lumivale() + " burn " + Quote(d / "ntsc") + " --device " + Quote("simulate:dvd-r:" + disc));
    auto Verify = [](const std::string& input) { return test::Run(Lumivale() + " verify " + Quote(input)); };
    // The disc holds what was recorded: read back, it checks as its folder does.
    const auto clean = Verify("simulate:dvd-r,nonblank:" + disc);
    EXPECT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("no problems found"), std::string::npos) << clean.output;

    // A sector of VIDEO_TS.IFO that reads back changed: the IFO no longer
    // matches its backup.
    const auto bytes = ReadFileBytes(disc);
    size_t ifo = 0;
    for (size_t at = 0; at + 12 <= bytes.size(); at += 2048)
        if (std::memcmp(bytes.data() + at, "DVDVIDEO-VMG", 12) == 0) {
            ifo = at / 2048;
            break;
        }
    // Zero also means no match, as the search starts from 0.
    ASSERT_NE(ifo, 0u);
    // Asks the simulated drive to return that sector changed when it is read back.
    const auto damaged = Verify("simulate:dvd-r,nonblank,damage=" + std::to_string(ifo) + ":" + disc);
    EXPECT_EQ(damaged.status, 1) << damaged.output;
    EXPECT_NE(damaged.output.find("VIDEO_TS.BUP"), std::string::npos) << damaged.output;

    // No such recorder: nothing to read.
    EXPECT_EQ(Verify("/dev/lumivale-no-such-drive").status, 3);
}

TEST(VerifyInput, WhatCannotBeReadAsADvdHasItsOwnStatus) {
    test::TempDir d;
    fs::create_directories(d / "empty");
    test::WriteFileText(d / "text.iso", "not a disc image");
    for (const std::string& input : {d / "empty", d / "text.iso", d / "missing"}) {
        SCOPED_TRACE(input);
        const auto r = test::Run(Lumivale() + " verify " + Quote(input));
        // Empty folders, files that are not images and paths that do not exist all get status 3
        // and a "Cannot check" line naming the input.
        EXPECT_EQ(r.status, 3) << r.output;
        EXPECT_NE(r.output.find("Cannot check " + input + ": "), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace lumivale
