#pragma once
// The VM commands of our menus and the register protocol between the
// titles and the title menu:
//
//   GPRM0  the number of the title that has just ended (0 before any has).
//          Each title set's post commands set it and call the title menu
//          (kTitleSetPostCommands); nothing else writes it.
//
// The title menu's entry chain (PGC 1, no cell) picks the page holding the
// button of title GPRM0 + 1 (after the last title: GPRM0 becomes 0 and the
// first page is shown) and links to it. Page p (PGC p + 2) selects that
// button with SetHL_BTNN when it is on the page, else its first button.
// A title button jumps to its title; "Next" and "Previous" link to the
// neighbouring page's chain.

#include <vector>

#include "dvdvideo/menu_domain.h"
#include "menu/menu_layout.h"

namespace lumivale {

VmCommand JumpTitle(int title);
VmCommand LinkProgramChain(int pgcn);
VmCommand SelectButton(int button);
// "if GPRM[reg] <op> value goto line" (op: 2 ==, 3 !=, 4 >=, 7 <).
VmCommand GotoIf(int reg, int op, int value, int line);
VmCommand SetRegister(int reg, int value);
VmCommand NoOperation();

// The program chains of a title menu of `titleCount` titles laid out as
// `pages` (their cells are filled in by the VOB writer): the entry chain
// and one chain per page.
std::vector<MenuProgramChain> TitleMenuChains(int titleCount, const std::vector<MenuPage>& pages);
// The command of each button of page p of the title menu.
std::vector<VmCommand> TitleMenuButtonCommands(const MenuPage& page, int p);

// A title set's chapter menu (its root menu): page p is PGC p + 1, the
// first the entry; each page selects its first button. A chapter button
// jumps to its chapter of the title set's title, "Back" to the title menu.
VmCommand JumpChapter(int chapter);
std::vector<MenuProgramChain> ChapterMenuChains(const std::vector<MenuPage>& pages);
std::vector<VmCommand> ChapterMenuButtonCommands(const MenuPage& page, int p);

}  // namespace lumivale
