#pragma once
// The pages of a menu drawn, coded and put into its VOB: each page's picture
// (background, thumbnails, names) as a still MPEG-2 picture, its highlight
// subpicture and its buttons' commands, one cell each. Title and chapter
// menus share it.

#include <functional>
#include <string>
#include <vector>

#include "dvdvideo/menu_domain.h"
#include "menu/menu_layout.h"
#include "menu/menu_picture.h"

namespace lumivale {

class CMenuVobWriter;

struct MenuPagesRequest {
    const std::vector<MenuPage>* pages = nullptr;
    const std::vector<MenuItem>* items = nullptr;
    const RgbImage* background = nullptr;  // null or empty: the gradient
    bool pal = false;
    bool wide = false;
    // The commands of page p's buttons.
    std::function<std::vector<VmCommand>(const MenuPage&, int)> commands;
};

// Adds every page to `vob`, page p filling chains[firstChain + p]. False
// with `error` when a picture cannot be coded.
bool CodeMenuPages(const MenuPagesRequest& request, CMenuVobWriter& vob, std::vector<MenuProgramChain>& chains,
                   size_t firstChain, std::string& error);

}  // namespace lumivale
