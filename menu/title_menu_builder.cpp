#include "menu/title_menu_builder.h"

#include "dvdvideo/dvd_ifo.h"
#include "menu/highlight_subpicture.h"
#include "menu/menu_commands.h"
#include "menu/menu_layout.h"
#include "menu/menu_vob_writer.h"
#include "menu/still_encoder.h"
#include "picture/yuv_image.h"
#include "platform/text_renderer.h"

namespace lumivale {

bool CTitleMenuBuilder::Build(const TitleMenuRequest& r) {
    error_.clear();
    const int width = 720, height = r.pal ? 576 : 480;
    const int titleCount = int(r.titles.size());
    const std::vector<MenuPage> pages = LayOutMenu(titleCount, width, height, false);
    pages_ = int(pages.size());

    CTextRenderer font;
    const bool haveFont = font.Open("Arial", 22);
    CMenuPicture picture(width, height, haveFont ? &font : nullptr);
    picture.SetBackground(r.background.width > 0 ? &r.background : nullptr);
    CHighlightSubpicture highlight(width, height);
    CMenuVobWriter vob(r.pal, r.wide);

    MenuDomain domain;
    domain.chains = TitleMenuChains(titleCount, pages);
    for (size_t p = 0; p < pages.size(); ++p) {
        picture.Compose(pages[p], r.titles);
        CYUV420Image yuv;
        if (!picture.ToYuv(yuv)) return error_ = "out of memory", false;
        const std::vector<uint8_t> still = EncodeStillPicture(yuv, r.pal, r.wide);
        if (still.empty()) return error_ = "the menu picture could not be coded", false;
        highlight.Draw(pages[p]);
        vob.AddPage(still, highlight.Encode(), pages[p], TitleMenuButtonCommands(pages[p], int(p)),
                    domain.chains[p + 1]);
    }
    vob.Describe(domain);
    std::string folder = r.videoTs;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!vob.WriteFile(folder + "VIDEO_TS.VOB")) return error_ = "cannot write " + folder + "VIDEO_TS.VOB", false;
    CDVDIFO ifo;
    ifo.SetMenu(domain);
    if (!ifo.WriteVideoManager(folder)) return error_ = "cannot write " + ifo.Error().detail, false;
    return true;
}

}  // namespace lumivale
