// The image side of the disc check over the image builder itself: the UDF
// and ISO 9660 directories it lays out read back as the folder it was built
// from, and a file read through them gives the folder's bytes, whole sectors
// or not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discimage/udf_disc.h"
#include "tests/common/test_util.h"
#include "tests/discimage/dvd_folder_fixture.h"
#include "verify/image_checker.h"
#include "verify/image_file_access.h"

namespace lumivale {
namespace {

// A menu VOB, two title sets, parts that are no whole number of sectors.
const test::FileList kFolder = {
    {"VIDEO_TS.IFO", 12288}, {"VIDEO_TS.VOB", 77824},   {"VIDEO_TS.BUP", 12288},
    {"VTS_01_0.IFO", 20480}, {"VTS_01_1.VOB", 1048576}, {"VTS_01_2.VOB", 300000},
    {"VTS_01_0.BUP", 20480}, {"VTS_02_0.IFO", 14336},   {"VTS_02_0.VOB", 4096},
    {"VTS_02_1.VOB", 123457}, {"VTS_02_0.BUP", 14336},
};

TEST(ImageReader, ReadsTheBuildersImageAsItsFolder) {
    test::TempDir dir;
    test::MakeDvdFolder(dir / "VIDEO_TS", kFolder);
    test::WriteMinimalNavigation(dir / "VIDEO_TS", 2);
    UDF_Disc disc;
    ASSERT_TRUE(disc.BuildFromFolder(dir.Path(), "TEST")) << disc.LastError();

    CFindingList findings;
    std::vector<DiscFileRecord> files;
    std::string why;
    ASSERT_TRUE(CImageChecker().Check(disc, "test.iso", findings, files, why)) << why;
    for (const VerifyFinding& f : findings.Take()) ADD_FAILURE() << f.file << ": " << f.problem;
    ASSERT_EQ(files.size(), kFolder.size());

    CImageFileAccess access(disc, files);
    for (const auto& [name, bytes] : kFolder) {
        SCOPED_TRACE(name);
        const DvdFileEntry* entry = access.Find(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->bytes, bytes);
        // The whole file, then a piece across a sector boundary.
        std::vector<uint8_t> data(bytes);
        ASSERT_TRUE(access.Read(name, 0, data.size(), data.data())) << access.Error();
        const auto folder = test::ReadFileBytes(dir / ("VIDEO_TS/" + name));
        EXPECT_EQ(data, folder);
        uint8_t piece[3000];
        ASSERT_TRUE(access.Read(name, 1000, sizeof piece, piece)) << access.Error();
        EXPECT_TRUE(std::equal(piece, piece + sizeof piece, folder.begin() + 1000));
        EXPECT_FALSE(access.Read(name, bytes - 10, 11, piece));  // past its end
    }
}

}  // namespace
}  // namespace lumivale
