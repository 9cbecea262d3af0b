#pragma once
// The chapter menu of one title set, its root menu: a button per chapter
// (a picture from the chapter's start and its number) and "Back" to the
// title menu on every page, in VTS_nn_0.VOB, with VTS_nn_0.IFO/BUP
// rewritten to hold its program chains. The video manager's table of
// contents must be rewritten afterwards (the title set has grown).

#include <string>
#include <vector>

#include "menu/menu_picture.h"

namespace lumivale {

struct ChapterMenuRequest {
    std::string videoTs;  // the VIDEO_TS folder
    int titleSet = 1;
    bool pal = false;
    bool wide = false;
    bool mpegAudio = false;          // as TitleMenuRequest's
    std::vector<MenuItem> chapters;  // chapter 1, 2, ...
    RgbImage background;             // empty: the gradient
};

class CChapterMenuBuilder {
public:
    bool Build(const ChapterMenuRequest& request);
    const std::string& Error() const { return error_; }

private:
    std::string error_;
};

}  // namespace lumivale
