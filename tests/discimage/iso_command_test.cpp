// `lumivale iso` end to end, its image checked by isoinfo, udfinfo and 7z.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/common/test_util.h"
#include "tests/discimage/dvd_folder_fixture.h"

namespace lumivale {
namespace {

using test::BuiltProgram;
using test::FileList;
using test::Quote;

using test::TempDir;

uint64_t Sectors(uint64_t bytes) { return (bytes + 2047) / 2048; }

// Title set 2 has a menu VOB and sizes that are not whole sectors; the empty
// VOB and VTS_04 (after the missing VTS_03) stay off the disc.
const FileList kFolder = {
    {"VIDEO_TS.IFO", 12288}, {"VIDEO_TS.VOB", 77824},   {"VIDEO_TS.BUP", 12288},
    {"VTS_01_0.IFO", 20480}, {"VTS_01_1.VOB", 1048576}, {"VTS_01_2.VOB", 300000},
    {"VTS_01_0.BUP", 20480}, {"VTS_02_0.IFO", 14336},   {"VTS_02_0.VOB", 4096},
    {"VTS_02_1.VOB", 0},     {"VTS_02_2.VOB", 123457},  {"VTS_02_0.BUP", 14336},
    {"VTS_04_0.IFO", 2048},
};
const char* const kOffDisc[] = {"VTS_02_1.VOB", "VTS_04_0.IFO"};

class IsoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDvdFolder(tmp_ / "disc/VIDEO_TS", kFolder);
        test::WriteMinimalNavigation(tmp_ / "disc/VIDEO_TS", 2);
        std::filesystem::create_directories(tmp_ / "disc/AUDIO_TS");
    }
    test::CommandResult Iso(const std::string& args) {
        return test::Run(Quote(BuiltProgram("lumivale")) + " iso " + args);
    }
    TempDir tmp_;
};

TEST_F(IsoCommand, ReferenceToolsReadEveryFile) {
    LUMIVALE_REQUIRE_PROGRAM("isoinfo");
    LUMIVALE_REQUIRE_PROGRAM("udfinfo");
    LUMIVALE_REQUIRE_PROGRAM("7z");
    const std::string image = tmp_ / "out.iso";
    const auto r = Iso(Quote(tmp_ / "disc") + " -o " + Quote(image) + " --label 'Summer 2026'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Data size is 3 MB, 0.1% of a 4.7G DVD Disc"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("100.0%"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Done!"), std::string::npos);

    uint64_t files = 0, data = 0;
    for (const auto& [name, bytes] : kFolder)
        if (bytes > 0 && name != "VTS_04_0.IFO") ++files, data += Sectors(bytes);
    const uint64_t E = 296 + files + data;
    EXPECT_EQ(std::filesystem::file_size(image), (E + 512) * 2048);

    const auto d = test::Run("isoinfo -d -i " + Quote(image));
    ASSERT_EQ(d.status, 0) << d.output;
    EXPECT_NE(d.output.find("Volume id: LUMIVALE"), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Volume size is: " + std::to_string(E + 512)), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Logical block size is: 2048"), std::string::npos);

    // The path table: parent number and extent (hexadecimal) of each directory.
    const auto p = test::Run("isoinfo -p -i " + Quote(image));
    EXPECT_NE(p.output.find("Path table starts at block 70, size 42"), std::string::npos) << p.output;
    EXPECT_TRUE(std::regex_search(p.output, std::regex(R"(1: +1 50 *\n +2: +1 51 AUDIO_TS\n +3: +1 52 VIDEO_TS)")))
        << p.output;

    // Every placed file at its extent with its byte length, back to back.
    const auto l = test::Run("isoinfo -l -i " + Quote(image));
    ASSERT_EQ(l.status, 0) << l.output;
    uint64_t extent = 296 + files;
    for (const auto& [name, bytes] : kFolder) {
        if (bytes == 0 || name == "VTS_04_0.IFO") continue;
        const std::regex line(" " + std::to_string(bytes) + R"( .*\[ *)" + std::to_string(extent) + " 00\\]  " +
                              name + ";1");
        EXPECT_TRUE(std::regex_search(l.output, line)) << name << " at " << extent << "\n" << l.output;
        extent += Sectors(bytes);
    }
    EXPECT_EQ(extent, E);
    for (const char* off : kOffDisc) EXPECT_EQ(l.output.find(off), std::string::npos) << off;

    const auto u = test::Run("udfinfo " + Quote(image));
    ASSERT_EQ(u.status, 0) << u.output;
    for (const std::string& field :
         {std::string("label=Summer 2026"), std::string("impid=*Lumivale 1.0"), std::string("udfrev=1.02"),
          "blocks=" + std::to_string(E + 512), "numfiles=" + std::to_string(files), std::string("numdirs=3"),
          std::string("integrity=closed")})
        EXPECT_NE(u.output.find(field + "\n"), std::string::npos) << field << "\n" << u.output;

    const auto x = test::Run("7z x -y -o" + Quote(tmp_ / "x") + " " + Quote(image));
    ASSERT_EQ(x.status, 0) << x.output;
    for (const auto& [name, bytes] : kFolder) {
        const std::string out = tmp_ / ("x/VIDEO_TS/" + name);
        if (bytes == 0 || name == "VTS_04_0.IFO") {
            EXPECT_FALSE(std::filesystem::exists(out)) << name;
            continue;
        }
        EXPECT_EQ(test::Run("cmp " + Quote(tmp_ / ("disc/VIDEO_TS/" + name)) + " " + Quote(out)).status, 0) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "x/AUDIO_TS"));
}

// IFOs a player cannot read make an image that does not play: refused,
// naming the file, before anything is written.
TEST_F(IsoCommand, RefusesFoldersWhoseIfosDoNotRead) {
    const std::string vts2 = tmp_ / "disc/VIDEO_TS/VTS_02_0.IFO";
    const auto good = test::ReadFileBytes(vts2);
    auto bad = good;
    bad[0xCF] = 0x40;  // program chains "in sector 64", outside the file
    test::WriteFileBytes(vts2, bad);
    const auto r = Iso(Quote(tmp_ / "disc") + " -o " + Quote(tmp_ / "x.iso"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("VTS_02_0.IFO: its program chain table lies outside the file"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Done!"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "x.iso"));

    test::WriteFileBytes(vts2, good);
    test::WriteFileText(tmp_ / "disc/VIDEO_TS/VIDEO_TS.IFO", std::string(12288, 'x'));
    const auto vmg = Iso(Quote(tmp_ / "disc") + " -o " + Quote(tmp_ / "x.iso"));
    EXPECT_NE(vmg.status, 0);
    EXPECT_NE(vmg.output.find("VIDEO_TS.IFO: not a DVD-Video table of contents"), std::string::npos) << vmg.output;
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "x.iso"));
}

TEST_F(IsoCommand, RefusesFoldersWithoutDvdFiles) {
    test::MakeDvdFolder(tmp_ / "other/video_ts", {{"VTS_01_0.IFO", 2048}});
    for (const std::string& folder : {tmp_ / "other", tmp_ / "other/video_ts", tmp_ / "missing"}) {
        const auto r = Iso(Quote(folder) + " -o " + Quote(tmp_ / "x.iso"));
        EXPECT_NE(r.status, 0) << folder;
        EXPECT_NE(r.output.find("This folder does not contain required DVD Video files."), std::string::npos)
            << r.output;
        EXPECT_FALSE(std::filesystem::exists(tmp_ / "x.iso"));
    }
}

// A full disk or a file-size limit ends with the cause, a failing status, no
// "Done!" and no partial image; an existing image is replaced only on --yes.
TEST_F(IsoCommand, WriteFailuresAndExistingFiles) {
    const auto full = Iso(Quote(tmp_ / "disc/VIDEO_TS") + " -o /dev/full");
    EXPECT_NE(full.status, 0);
    EXPECT_NE(full.output.find("No space left on device"), std::string::npos) << full.output;
    EXPECT_EQ(full.output.find("Done!"), std::string::npos) << full.output;

    const std::string image = tmp_ / "limited.iso";
    const auto limited =
        test::Run("trap '' XFSZ; ulimit -f 1000; " + Quote(BuiltProgram("lumivale")) + " iso " + Quote(tmp_ / "disc") +
            " -o " + Quote(image));
    EXPECT_NE(limited.status, 0);
    EXPECT_NE(limited.output.find("Failed writing the disc image file"), std::string::npos) << limited.output;
    EXPECT_EQ(limited.output.find("Done!"), std::string::npos) << limited.output;
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_FALSE(std::filesystem::exists(image + ".part"));

    test::WriteFileText(image, "keep me");
    const auto refused = Iso(Quote(tmp_ / "disc") + " -o " + Quote(image));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("already exists"), std::string::npos) << refused.output;
    EXPECT_EQ(test::ReadFileText(image), "keep me");
    const auto replaced = Iso(Quote(tmp_ / "disc") + " -o " + Quote(image) + " --yes");
    EXPECT_EQ(replaced.status, 0) << replaced.output;
    EXPECT_GT(std::filesystem::file_size(image), 1000000u);
}

// A real DVD-Video folder made by `lumivale video` (two titles) reads the same
// through libdvdread from the folder and from its image.
TEST(IsoCommandReal, LsdvdListsTheSameTitlesFromFolderAndImage) {
    LUMIVALE_REQUIRE_PROGRAM("lsdvd");
    TempDir tmp;
    const std::string lumivale = Quote(BuiltProgram("lumivale"));
    const std::string sample = Quote(std::string(LUMIVALE_TEST_SOURCE_DIR) + "/samples/sample.mp4");
    const auto made = test::Run(lumivale + " video " + sample + " " + sample + "@0-3 -o " + Quote(tmp / "dvd"));
    ASSERT_EQ(made.status, 0) << made.output;
    const auto iso = test::Run(lumivale + " iso " + Quote(tmp / "dvd") + " -o " + Quote(tmp / "dvd.iso"));
    ASSERT_EQ(iso.status, 0) << iso.output;

    // Title and chapter lines only: the disc title differs (a folder has none).
    auto listing = [](const std::string& target) {
        const auto r = test::Run("lsdvd -c " + Quote(target) + " 2>/dev/null");
        std::string lines;
        std::regex line(R"((^|\n)(Title: \d|\tChapter: ).*)");
        for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), line); it != std::sregex_iterator(); ++it)
            lines += it->str() + "\n";
        return lines;
    };
    const std::string folder = listing(tmp / "dvd");
    EXPECT_NE(folder.find("Title: 02"), std::string::npos) << folder;
    EXPECT_NE(folder.find("Chapter: 01"), std::string::npos) << folder;
    EXPECT_EQ(listing(tmp / "dvd.iso"), folder);

    // A title set the table of contents lists but the folder lacks: the image
    // and the recording are refused, naming it, instead of leaving it out.
    std::filesystem::remove(tmp / "dvd/VIDEO_TS/VTS_02_0.IFO");
    for (const std::string& command :
         {lumivale + " iso -y " + Quote(tmp / "dvd") + " -o " + Quote(tmp / "cut.iso"),
          lumivale + " burn " + Quote(tmp / "dvd") + " --device " + Quote("simulate:dvd-r:" + (tmp / "disc.bin"))}) {
        const auto r = test::Run(command);
        EXPECT_EQ(r.status, 1) << command << "\n" << r.output;
        EXPECT_NE(r.output.find("VTS_02_0.IFO: missing or unreadable, but VIDEO_TS.IFO lists 2 title sets"),
                  std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "cut.iso"));

    // The same for a VOB that is missing or cut short: iso, burn and fix-toc
    // name it instead of accepting a disc whose title cannot play.
    ASSERT_EQ(test::Run(lumivale + " video -y " + sample + "@0-3 -o " + Quote(tmp / "dvd")).status, 0);
    const std::string vob = tmp / "dvd/VIDEO_TS/VTS_01_1.VOB";
    const auto whole = test::ReadFileBytes(vob);
    for (const bool cut : {false, true}) {
        if (cut) std::filesystem::resize_file(vob, whole.size() / 2);
        else std::filesystem::remove(vob);
        for (const std::string& command :
             {lumivale + " iso -y " + Quote(tmp / "dvd") + " -o " + Quote(tmp / "cut.iso"),
              lumivale + " burn " + Quote(tmp / "dvd") + " --device " + Quote("simulate:dvd-r:" + (tmp / "disc.bin")),
              lumivale + " fix-toc " + Quote(tmp / "dvd")}) {
            const auto r = test::Run(command);
            EXPECT_EQ(r.status, 1) << command << "\n" << r.output;
            EXPECT_NE(r.output.find("VTS_01_"), std::string::npos) << command << "\n" << r.output;
            EXPECT_EQ(r.output.find("Done!"), std::string::npos) << r.output;
        }
        EXPECT_FALSE(std::filesystem::exists(tmp / "cut.iso"));
        test::WriteFileBytes(vob, whole);
    }
    const auto restored = test::Run(lumivale + " iso -y " + Quote(tmp / "dvd") + " -o " + Quote(tmp / "cut.iso"));
    EXPECT_EQ(restored.status, 0) << restored.output;
}

// Two runs writing one image: while one writes (holds its temporary file,
// here held by flock(1) as a run holds it), another is refused at once and
// touches neither the image nor the temporary file.
TEST_F(IsoCommand, ASecondRunOnTheSameImageIsRefused) {
    LUMIVALE_REQUIRE_PROGRAM("flock");
    const std::string image = tmp_ / "same.iso";
    test::WriteFileText(image + ".part", "being written");
    const auto r = test::Run("flock -n " + Quote(image + ".part") + " " + Quote(BuiltProgram("lumivale")) + " iso " +
                             Quote(tmp_ / "disc") + " -o " + Quote(image) + " --yes; echo inner=$?");
    // flock(1) holds the lock on the same file the run must take: the run is
    // the one refused.
    EXPECT_NE(r.output.find("Another run is writing the image"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("inner=1"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Done!"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_EQ(test::ReadFileText(image + ".part"), "being written");

    // Nobody holds it: the next run takes the file over (as after a run that
    // was killed) and leaves only the finished image.
    const auto next = Iso(Quote(tmp_ / "disc") + " -o " + Quote(image));
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(std::filesystem::exists(image + ".part"));
    EXPECT_GT(std::filesystem::file_size(image), 1000000u);
}

}  // namespace
}  // namespace lumivale
