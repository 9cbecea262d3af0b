/*
 * Checks that CSettings keeps one folder per kind in an ini file, and that a second instance
 * loading the same path reads those folders back.
 */
#include "app/shell/settings.h"

#include <gtest/gtest.h>

#include "tests/common/test_util.h"

namespace lumivale {
namespace {

TEST(Settings, RemembersFoldersAcrossRuns) {
    test::TempDir dir;
    const std::string ini = dir / "Lumivale.ini";
    {
        CSettings s(ini);
        s.Load();
        EXPECT_EQ(s.Folder(FolderKind::Media), "");
        ASSERT_TRUE(s.Remember(FolderKind::Media, "/home/u/Videos"));
        ASSERT_TRUE(s.Remember(FolderKind::Iso, "/srv/images"));
        ASSERT_TRUE(s.Remember(FolderKind::Media, "/home/u/Movies"));
    }
    CSettings again(ini);
    again.Load();
    EXPECT_EQ(again.Folder(FolderKind::Media), "/home/u/Movies");
    EXPECT_EQ(again.Folder(FolderKind::Iso), "/srv/images");
    EXPECT_EQ(again.Folder(FolderKind::Photo), "");
    // MediaDir keeps its first position although Media was set twice, so a repeated Remember
    // replaces the value rather than adding a second key.
    EXPECT_EQ(test::ReadFileText(ini), "[Lumivale]\nMediaDir=/home/u/Movies\nISODir=/srv/images\n");
}

}  // namespace
}  // namespace lumivale
