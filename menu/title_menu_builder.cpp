/*
 * Builds a title menu: the titles are laid out into pages, and the menu's program chains are
 * derived from the titles and the pages. The pages are coded into a VOB writer, which then
 * describes itself into the menu domain. Finally VIDEO_TS.VOB and the video manager files are
 * written into the folder.
 */
#include "menu/title_menu_builder.h"

#include "dvdvideo/dvd_ifo.h"
#include "menu/menu_commands.h"
#include "menu/menu_layout.h"
#include "menu/menu_page_coder.h"
#include "menu/menu_vob_writer.h"

namespace lumivale {

bool CTitleMenuBuilder::Build(const TitleMenuRequest& r) {
    error_.clear();
    // 576 lines for PAL and 480 otherwise, at the 720-wide frame that every page is laid out for.
    const int width = 720, height = r.pal ? 576 : 480;
    const int titleCount = int(r.titles.size());
    const std::vector<MenuPage> pages = LayOutMenu(titleCount, width, height, false);
    pages_ = int(pages.size());

    CMenuVobWriter vob(r.pal, r.wide, r.mpegAudio);
    MenuDomain domain;
    // The chains are built before coding because CodeMenuPages takes them along with the pages.
    domain.chains = TitleMenuChains(titleCount, pages);
    MenuPagesRequest coding;
    coding.pages = &pages;
    coding.items = &r.titles;
    coding.background = &r.background;
    coding.pal = r.pal;
    coding.wide = r.wide;
    coding.commands = TitleMenuButtonCommands;
    if (!CodeMenuPages(coding, vob, domain.chains, 1, error_)) return false;
    vob.Describe(domain);
    std::string folder = r.videoTs;
    // Adds a trailing slash so that the file names join onto the folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The comma expression records the reason and returns false in one statement.
    if (!vob.WriteFile(folder + "VIDEO_TS.VOB")) return error_ = "cannot write " + folder + "VIDEO_TS.VOB", false;
    CDVDIFO ifo;
    ifo.SetMenu(domain);
    if (!ifo.WriteVideoManager(folder)) return error_ = "cannot write " + ifo.Error().detail, false;
    return true;
}

}  // namespace lumivale
