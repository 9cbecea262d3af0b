/*
 * Draws each page of a menu with one CMenuPicture and codes it as a still MPEG-2 picture. It then
 * draws and codes the page's highlight with one CHighlightSubpicture and hands both, with the
 * page's button commands, to the VOB writer, page p filling chains[firstChain + p]. If the font
 * cannot be opened, the pictures carry no names.
 */
#include "menu/menu_page_coder.h"

#include "menu/highlight_subpicture.h"
#include "menu/menu_vob_writer.h"
#include "menu/still_encoder.h"
#include "picture/yuv_image.h"
#include "platform/text_renderer.h"

namespace lumivale {

bool CodeMenuPages(const MenuPagesRequest& r, CMenuVobWriter& vob, std::vector<MenuProgramChain>& chains,
                   size_t firstChain, std::string& error) {
    const int width = 720, height = r.pal ? 576 : 480;
    CTextRenderer font;
    const bool haveFont = font.Open("Arial", 22);
    CMenuPicture picture(width, height, haveFont ? &font : nullptr);
    picture.SetBackground(r.background && r.background->width > 0 ? r.background : nullptr);
    CHighlightSubpicture highlight(width, height);
    for (size_t p = 0; p < r.pages->size(); ++p) {
        const MenuPage& page = (*r.pages)[p];
        picture.Compose(page, *r.items);
        CYUV420Image yuv;
        // A failure stops at that page; the pages already added stay in the VOB.
        if (!picture.ToYuv(yuv)) return error = "out of memory", false;
        const std::vector<uint8_t> still = EncodeStillPicture(yuv, r.pal, r.wide);
        if (still.empty()) return error = "the menu picture could not be coded", false;
        highlight.Draw(page);
        vob.AddPage(still, highlight.Encode(), page, r.commands(page, int(p)), chains[firstChain + p]);
    }
    return true;
}

}  // namespace lumivale
