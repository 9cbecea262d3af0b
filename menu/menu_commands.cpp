/*
 * Encodes the menus' 8-byte VM commands and assembles the pre-commands and button commands of
 * their program chains. The chains and the button commands agree on one PGC numbering: title menu
 * page p is PGC p + 2, after the entry chain, and chapter menu page p is PGC p + 1. So both must
 * be built from the same pages.
 */
#include "menu/menu_commands.h"

#include "dvdvideo/ifo_layout.h"

namespace lumivale {

VmCommand JumpTitle(int title) { return {0x30, 0x02, 0x00, 0x00, 0x00, uint8_t(title), 0x00, 0x00}; }

VmCommand LinkProgramChain(int pgcn) {
    return {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, uint8_t(pgcn >> 8), uint8_t(pgcn)};
}

// The button number sits in the top six bits of the 16-bit value.
VmCommand SelectButton(int button) {
    // Button 3 gives 0x0C00, stored as the bytes 0x0C, 0x00.
    const unsigned v = unsigned(button) << 10;
    return {0x56, 0x00, 0x00, 0x00, uint8_t(v >> 8), uint8_t(v), 0x00, 0x00};
}

VmCommand GotoIf(int reg, int op, int value, int line) {
    // Op 7 gives a second byte of 0x80 | 0x70 | 0x01 = 0xF1; the target line takes a single byte.
    return {0x00, uint8_t(0x80 | op << 4 | 0x01), 0x00, uint8_t(reg), uint8_t(value >> 8), uint8_t(value), 0x00,
            uint8_t(line)};
}

VmCommand SetRegister(int reg, int value) {
    return {0x53, 0x00, uint8_t(value >> 8), uint8_t(value), 0x00, uint8_t(reg), 0x00, 0x00};
}

VmCommand NoOperation() { return {}; }

std::vector<MenuProgramChain> TitleMenuChains(int titleCount, const std::vector<MenuPage>& pages) {
    constexpr int kNotEqual = 3, kAtLeast = 4, kBelow = 7;
    const int pageCount = int(pages.size());
    std::vector<MenuProgramChain> chains;
    MenuProgramChain entry;
    entry.entry = PGCI_UT::kEntry | PGCI_UT::kMenuTitle;
    auto& c = entry.preCommands;
    // Once GPRM0 reaches the title count, because the last title has ended, it is reset to 0, so
    // page 0 and its button 1 come up.
    c.push_back(GotoIf(0, kBelow, titleCount, 3));
    c.push_back(SetRegister(0, 0));
    // Lines 3 .. 3 + pageCount - 2 test the pages from the last down; the
    // links follow the fallback link to the first page.
    const int firstLink = 3 + (pageCount - 1) + 1;
    for (int q = pageCount - 1; q >= 1; --q)
        c.push_back(GotoIf(0, kAtLeast, q * kItemsPerPage, firstLink + (pageCount - 1 - q)));
    c.push_back(LinkProgramChain(2));
    for (int q = pageCount - 1; q >= 1; --q) c.push_back(LinkProgramChain(q + 2));
    chains.push_back(entry);

    for (int p = 0; p < pageCount; ++p) {
        MenuProgramChain page;
        page.hasCell = true;
        page.cellId = uint8_t(p + 1);
        auto& pc = page.preCommands;
        pc.push_back(SelectButton(1));
        int items = 0;
        // LayOutMenu puts the item buttons first, so button b plays item 12p + b - 1.
        for (const MenuButton& b : pages[size_t(p)].buttons) items += b.action == EMenuAction::kPlayItem ? 1 : 0;
        for (int b = 2; b <= items; ++b) {
            const int line = int(pc.size()) + 1;
            // Skips SelectButton(b) unless the title just ended is the one before button b's
            // title: on page 0, GPRM0 = 1 selects button 2.
            pc.push_back(GotoIf(0, kNotEqual, p * kItemsPerPage + b - 1, line + 2));
            pc.push_back(SelectButton(b));
        }
        // Landing line for the last test's jump, which goes two lines past that test.
        pc.push_back(NoOperation());
        chains.push_back(page);
    }
    return chains;
}

std::vector<VmCommand> TitleMenuButtonCommands(const MenuPage& page, int p) {
    std::vector<VmCommand> commands;
    for (const MenuButton& b : page.buttons) {
        switch (b.action) {
            case EMenuAction::kPlayItem: commands.push_back(JumpTitle(b.item + 1)); break;
            case EMenuAction::kPreviousPage: commands.push_back(LinkProgramChain(p + 1)); break;
            case EMenuAction::kNextPage: commands.push_back(LinkProgramChain(p + 3)); break;
            case EMenuAction::kBack: commands.push_back(LinkProgramChain(1)); break;
        }
    }
    return commands;
}

VmCommand JumpChapter(int chapter) {
    return {0x30, 0x05, uint8_t(chapter >> 8), uint8_t(chapter), 0x00, 0x01, 0x00, 0x00};
}

std::vector<MenuProgramChain> ChapterMenuChains(const std::vector<MenuPage>& pages) {
    std::vector<MenuProgramChain> chains;
    for (size_t p = 0; p < pages.size(); ++p) {
        MenuProgramChain page;
        if (p == 0) page.entry = PGCI_UT::kEntry | PGCI_UT::kMenuRoot;
        page.preCommands.push_back(SelectButton(1));
        chains.push_back(page);
    }
    return chains;
}

std::vector<VmCommand> ChapterMenuButtonCommands(const MenuPage& page, int p) {
    std::vector<VmCommand> commands;
    for (const MenuButton& b : page.buttons) {
        switch (b.action) {
            case EMenuAction::kPlayItem: commands.push_back(JumpChapter(b.item + 1)); break;
            case EMenuAction::kPreviousPage: commands.push_back(LinkProgramChain(p)); break;
            case EMenuAction::kNextPage: commands.push_back(LinkProgramChain(p + 2)); break;
            case EMenuAction::kBack: commands.push_back(kJumpTitleMenu); break;
        }
    }
    return commands;
}

}  // namespace lumivale
