#pragma once
// Where a menu's buttons go: a grid of up to 12 items a page (4 x 3), each a
// thumbnail with its name under it, the page buttons ("Previous", "Next")
// below the grid when the items take more than one page, and the
// neighbours the remote's arrows move between.

#include <string>
#include <vector>

namespace lumivale {

enum class EMenuAction { kPlayItem, kPreviousPage, kNextPage, kBack };

struct MenuRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

struct MenuButton {
    EMenuAction action = EMenuAction::kPlayItem;
    int item = 0;        // the item played (0-based), for kPlayItem
    MenuRect area;       // the highlight rectangle
    MenuRect thumbnail;  // empty (x1 < x0) for a text button
    MenuRect label;      // where the name goes
    std::string text;    // the page buttons' words
    // Button numbers (1-based) the arrows move to.
    int up = 0, down = 0, left = 0, right = 0;
};

struct MenuPage {
    std::vector<MenuButton> buttons;
};

inline constexpr int kMenuColumns = 4;
inline constexpr int kMenuRows = 3;
inline constexpr int kItemsPerPage = kMenuColumns * kMenuRows;

// The pages of a menu of itemCount items on a width x height picture; with
// `back` every page also has a "Back" button (a chapter menu's way back).
std::vector<MenuPage> LayOutMenu(int itemCount, int width, int height, bool back);

}  // namespace lumivale
