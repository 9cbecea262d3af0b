/*
 * Builds a title set's chapter menu. It reads VTS_nn_0.IFO, lays out the pages and codes them into
 * a menu VOB, then writes VTS_nn_0.VOB, the IFO with the menu domain added, and the BUP, in that
 * order. Any failure stops at once with a message in error_; files already written stay as they
 * are.
 */
#include "menu/chapter_menu_builder.h"

#include <cstdio>

#include "core/regular_file.h"
#include "dvdvideo/ifo_reader.h"
#include "dvdvideo/title_set_ifo.h"
#include "menu/menu_commands.h"
#include "menu/menu_layout.h"
#include "menu/menu_page_coder.h"
#include "menu/menu_vob_writer.h"

namespace lumivale {

namespace {

// Example: ("/dvd/VIDEO_TS", 3, 0, "IFO") gives "/dvd/VIDEO_TS/VTS_03_0.IFO".
std::string TitleSetFile(std::string folder, int titleSet, int part, const char* ext) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, part, ext);
    return folder + name;
}


}  // namespace

bool CChapterMenuBuilder::Build(const ChapterMenuRequest& r) {
    error_.clear();
    const std::string ifoPath = TitleSetFile(r.videoTs, r.titleSet, 0, "IFO");
    std::vector<uint8_t> ifo;
    // The IFO is read before anything is written, so an unreadable title set changes no file.
    if (!ReadIfoFile(ifoPath, ifo, error_)) return false;

    const std::vector<MenuPage> pages = LayOutMenu(int(r.chapters.size()), 720, r.pal ? 576 : 480, true);
    CMenuVobWriter vob(r.pal, r.wide, r.mpegAudio);
    MenuDomain domain;
    domain.chains = ChapterMenuChains(pages);
    MenuPagesRequest coding;
    coding.pages = &pages;
    coding.items = &r.chapters;
    coding.background = &r.background;
    coding.pal = r.pal;
    coding.wide = r.wide;
    coding.commands = ChapterMenuButtonCommands;
    if (!CodeMenuPages(coding, vob, domain.chains, 0, error_)) return false;
    vob.Describe(domain);
    const std::string vobPath = TitleSetFile(r.videoTs, r.titleSet, 0, "VOB");
    if (!vob.WriteFile(vobPath)) return error_ = "cannot write " + vobPath, false;
    const std::vector<uint8_t> withMenus = WithTitleSetMenus(ifo, domain);
    if (!ReplaceFileWith(ifoPath, withMenus.data(), withMenus.size())) return error_ = "cannot write " + ifoPath, false;
    const std::string bupPath = TitleSetFile(r.videoTs, r.titleSet, 0, "BUP");
    // The BUP gets exactly the same bytes as the IFO.
    if (!ReplaceFileWith(bupPath, withMenus.data(), withMenus.size())) return error_ = "cannot write " + bupPath, false;
    return true;
}

}  // namespace lumivale
