#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dvdvideo/ifo_layout.h"
#include "dvdvideo/nav_pack_store.h"

namespace lumivale {
namespace {

namespace fs = std::filesystem;

// Fills `count` packs as the multiplexer does: each gets its sector, start
// time and cell when it is added, and a later field while it is the newest
// or the one before (VOBU_E_PTM of the one before, as the next VOBU starts).
void Fill(CNavPackStore& store, int count) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(store.Add());
        CVOBU& pack = store.Back();
        pack.PutPci32(PCI::NV_PCK_LBN, uint32_t(100 * i));
        pack.PutPci32(PCI::VOBU_S_PTM, uint32_t(45000 * i));
        pack.Dsi()[DSI::VOBU_C_IDN] = uint8_t(1 + i / 10);
        if (i > 0) {
            CVOBU* before = store.Held(i - 1);
            ASSERT_NE(before, nullptr);
            before->PutPci32(PCI::VOBU_E_PTM, uint32_t(45000 * i));
        }
    }
}

void ExpectAllBack(CNavPackStore& store, int count) {
    ASSERT_EQ(store.Count(), count);
    for (int i = 0; i < count; ++i) {
        const CNavPackStore::Entry e = store.At(i);
        EXPECT_EQ(e.sector, uint32_t(100 * i));
        EXPECT_EQ(e.startPts, uint32_t(45000 * i));
        EXPECT_EQ(e.cell, uint8_t(1 + i / 10));
    }
    int seen = 0;
    EXPECT_TRUE(store.ForEach([&](int i, CVOBU& pack) {
        EXPECT_EQ(i, seen++);
        EXPECT_EQ(pack.GetSector(), uint32_t(100 * i));
        // The field filled in after the pack was added came back with it.
        EXPECT_EQ(pack.GetPci32(PCI::VOBU_E_PTM), i + 1 < count ? uint32_t(45000 * (i + 1)) : 0u);
        return true;
    }));
    EXPECT_EQ(seen, count);
}

TEST(NavPackStore, HoldsOnlyTheLastPacksAndGivesEveryOneBackInOrder) {
    const fs::path folder = fs::temp_directory_path() / "lumivale_nav_store_test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    CNavPackStore store;
    store.Reset((folder / "VTS_01_NAV.tmp").string());
    const int count = 5 * CNavPackStore::kRecentPacks + 3;
    Fill(store, count);
    EXPECT_EQ(store.Held(0), nullptr);
    EXPECT_EQ(store.Held(count - CNavPackStore::kRecentPacks - 1), nullptr);
    EXPECT_NE(store.Held(count - CNavPackStore::kRecentPacks), nullptr);
    // The packs set aside leave no file behind.
    EXPECT_TRUE(fs::is_empty(folder));
    ExpectAllBack(store, count);

    // A new title starts empty.
    store.Reset((folder / "VTS_02_NAV.tmp").string());
    EXPECT_TRUE(store.Empty());
    Fill(store, 3);
    ExpectAllBack(store, 3);
    fs::remove_all(folder);
}

TEST(NavPackStore, KeepsEveryPackInMemoryWhenNoFileCanBeMade) {
    CNavPackStore store;
    store.Reset("/nonexistent-folder/VTS_01_NAV.tmp");
    const int count = 3 * CNavPackStore::kRecentPacks;
    Fill(store, count);
    EXPECT_NE(store.Held(0), nullptr);
    ExpectAllBack(store, count);
}

}  // namespace
}  // namespace lumivale
