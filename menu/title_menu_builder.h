#pragma once
// The title menu of a VIDEO_TS folder whose title sets are written: one
// button per title (its thumbnail and name), 12 a page, drawn, coded and
// multiplexed into VIDEO_TS.VOB, then VIDEO_TS.IFO/BUP rewritten with the
// menu's program chains (see menu_commands.h for how the menu and the
// titles talk).

#include <string>
#include <vector>

#include "menu/menu_picture.h"

namespace lumivale {

struct TitleMenuRequest {
    std::string videoTs;          // the VIDEO_TS folder
    bool pal = false;
    bool wide = false;
    bool mpegAudio = false;        // the menu's silence in Layer II (else LPCM), as the titles' sound
    std::vector<MenuItem> titles;  // title 1, 2, ... (every title set of the folder)
    RgbImage background;           // empty: the gradient
};

class CTitleMenuBuilder {
public:
    // False with a reason for the log when a file cannot be written or the
    // picture cannot be coded.
    bool Build(const TitleMenuRequest& request);
    const std::string& Error() const { return error_; }
    int PageCount() const { return pages_; }

private:
    std::string error_;
    int pages_ = 0;
};

}  // namespace lumivale
