#include "menu/chapter_menu_builder.h"

#include <cstdio>

#include "dvdvideo/ifo_reader.h"
#include "dvdvideo/title_set_ifo.h"
#include "menu/menu_commands.h"
#include "menu/menu_layout.h"
#include "menu/menu_page_coder.h"
#include "menu/menu_vob_writer.h"

namespace lumivale {

namespace {

std::string TitleSetFile(std::string folder, int titleSet, int part, const char* ext) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, part, ext);
    return folder + name;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string partial = path + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool CChapterMenuBuilder::Build(const ChapterMenuRequest& r) {
    error_.clear();
    const std::string ifoPath = TitleSetFile(r.videoTs, r.titleSet, 0, "IFO");
    std::vector<uint8_t> ifo;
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
    if (!WriteWhole(ifoPath, withMenus)) return error_ = "cannot write " + ifoPath, false;
    const std::string bupPath = TitleSetFile(r.videoTs, r.titleSet, 0, "BUP");
    if (!WriteWhole(bupPath, withMenus)) return error_ = "cannot write " + bupPath, false;
    return true;
}

}  // namespace lumivale
