#include "menu/menu_layout.h"

#include <algorithm>

namespace lumivale {

std::vector<MenuPage> LayOutMenu(int itemCount, int width, int height, bool back) {
    std::vector<MenuPage> pages;
    const int pageCount = std::max(1, (itemCount + kItemsPerPage - 1) / kItemsPerPage);
    // Inside the title-safe area: 48 pixels from the sides, 40 from the top,
    // a row of page buttons at the bottom.
    const int left = 48, top = 40;
    const int cellWidth = (width - 2 * left) / kMenuColumns;
    const int bottomRow = height - 40 - 28;
    const int cellHeight = (bottomRow - 8 - top) / kMenuRows;
    const int thumbWidth = cellWidth - 24;
    const int thumbHeight = (thumbWidth * height / width) & ~1;
    for (int p = 0; p < pageCount; ++p) {
        MenuPage page;
        const int first = p * kItemsPerPage;
        const int count = std::min(kItemsPerPage, itemCount - first);
        for (int i = 0; i < count; ++i) {
            MenuButton b;
            b.item = first + i;
            const int cx = left + (i % kMenuColumns) * cellWidth;
            const int cy = top + (i / kMenuColumns) * cellHeight;
            b.thumbnail = {cx + 12, cy + 6, cx + 12 + thumbWidth - 1, cy + 6 + thumbHeight - 1};
            b.label = {cx, b.thumbnail.y1 + 4, cx + cellWidth - 1, b.thumbnail.y1 + 4 + 24 - 1};
            b.area = {b.thumbnail.x0 - 4, b.thumbnail.y0 - 4, b.thumbnail.x1 + 4, b.thumbnail.y1 + 4};
            page.buttons.push_back(b);
        }
        auto textButton = [&](EMenuAction action, const char* text, int x) {
            MenuButton b;
            b.action = action;
            b.text = text;
            b.thumbnail = {0, 0, -1, -1};
            b.label = {x, bottomRow, x + 140 - 1, bottomRow + 24 - 1};
            b.area = {b.label.x0, b.label.y0 - 2, b.label.x1, b.label.y1 + 4};
            page.buttons.push_back(b);
        };
        if (p > 0) textButton(EMenuAction::kPreviousPage, "Previous", left);
        if (back) textButton(EMenuAction::kBack, "Back", width / 2 - 70);
        if (p + 1 < pageCount) textButton(EMenuAction::kNextPage, "Next", width - left - 140);

        // Arrows: within the grid by rows and columns, left and right running
        // on through the items; down from the last row to the first text
        // button, up from a text button to the last item.
        const int n = int(page.buttons.size());
        for (int i = 0; i < n; ++i) {
            MenuButton& b = page.buttons[size_t(i)];
            const int self = i + 1;
            b.left = i > 0 ? self - 1 : self;
            b.right = i + 1 < n ? self + 1 : self;
            if (i < count) {
                b.up = i >= kMenuColumns ? self - kMenuColumns : self;
                if (i + kMenuColumns < count) b.down = self + kMenuColumns;
                else if ((i / kMenuColumns) < (count - 1) / kMenuColumns) b.down = count;
                else b.down = count < n ? count + 1 : self;
            } else {
                b.up = count > 0 ? count : self;
                b.down = self;
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace lumivale
