/*
 * Builds a DVD's menus from the title sets already in a VIDEO_TS folder. It reads each VTS IFO in
 * turn and makes a button per title. Each button shows a given picture, or else a frame grabbed
 * from the title's first VOB. When chapter menus are asked for, each title set without a
 * VTS_NN_0.VOB first gets one from CChapterMenuBuilder, with a button per cell of its first
 * program chain. CTitleMenuBuilder then builds the title menu from the same request.
 */
#include "authoring/disc_menu.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "dvdvideo/ifo_reader.h"
#include "media/frame_grab.h"
#include "menu/chapter_menu_builder.h"
#include "menu/title_menu_builder.h"
#include "platform/image_reader.h"

namespace lumivale {

namespace {

std::string TitleSetFile(const std::string& videoTs, int titleSet, int part, const char* ext) {
    char name[32];
    // For example, title set 3, part 1 and "VOB" give VTS_03_1.VOB; part 0 names the IFO or the
    // menu VOB.
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, part, ext);
    return (std::filesystem::path(videoTs) / name).string();
}

// A button per chapter, each with a picture from half a second into it.
bool MakeChapterMenu(const std::string& videoTs, int titleSet, const TitleMenuRequest& title, std::string& error) {
    std::vector<uint8_t> bytes;
    IfoTitleSet ifo;
    if (!ReadIfoFile(TitleSetFile(videoTs, titleSet, 0, "IFO"), bytes, error) || !ParseTitleSet(bytes, ifo, error))
        return false;
    ChapterMenuRequest request;
    request.videoTs = videoTs;
    request.titleSet = titleSet;
    request.pal = title.pal;
    request.wide = title.wide;
    request.mpegAudio = title.mpegAudio;
    request.background = title.background;
    double start = 0;
    // Only the first program chain is used. A title set without one gets a chapter request with no
    // chapters.
    const IfoProgramChain* chain = ifo.programChains.empty() ? nullptr : &ifo.programChains.front();
    for (size_t c = 0; chain && c < chain->cells.size(); ++c) {
        MenuItem item;
        item.name = "Chapter " + std::to_string(c + 1);
        // When a grab fails, the button is kept without a picture.
        CGrabbedFrame frame;
        // The grab is half a second into a chapter, or at its middle when the chapter is shorter
        // than one second. start adds up the earlier cells, so cells of 10 s and 0.6 s are grabbed
        // at 0.5 s and 10.3 s.
        if (GrabFrame(TitleSetFile(videoTs, titleSet, 1, "VOB"), start + std::min(0.5, chain->cells[c].seconds / 2),
                      720, title.pal ? 576 : 480, frame)) {
            item.thumbnail.width = frame.width;
            item.thumbnail.height = frame.height;
            item.thumbnail.rgb = std::move(frame.rgb);
        }
        request.chapters.push_back(std::move(item));
        start += chain->cells[c].seconds;
    }
    CChapterMenuBuilder builder;
    if (!builder.Build(request)) return error = builder.Error(), false;
    return true;
}

}  // namespace

std::string MenuNameOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

bool MakeDiscMenu(const std::string& videoTs, const CDVDParams& params, const std::vector<DiscMenuTitle>& known,
                  std::string& error) {
    TitleMenuRequest request;
    request.videoTs = videoTs;
    // pal also sets the height of the grabbed frames: 576 lines rather than 480.
    request.pal = params.tvStandard == 1;
    request.wide = params.aspectCode == 3;
    request.mpegAudio = params.compressAudio != 0;
    // Titles are read from 1 upward and end at the first title set whose IFO is missing or does
    // not parse, so a gap ends the list.
    for (int t = 1; t <= kMaxTitles; ++t) {
        std::vector<uint8_t> bytes;
        std::string why;
        IfoTitleSet titleSet;
        if (!ReadIfoFile(TitleSetFile(videoTs, t, 0, "IFO"), bytes, why) || !ParseTitleSet(bytes, titleSet, why)) break;
        MenuItem item;
        const size_t i = size_t(t - 1);
        // known is matched by position; titles beyond its end get the default name and a grabbed
        // picture.
        const DiscMenuTitle about = i < known.size() ? known[i] : DiscMenuTitle{};
        const double seconds = titleSet.programChains.empty() ? 0.0 : titleSet.programChains.front().seconds;
        CGrabbedFrame frame;
        if (!about.picture.empty() && ReadImageFile(about.picture, item.thumbnail)) {
            // the given picture
        } else if (GrabFrame(TitleSetFile(videoTs, t, 1, "VOB"), seconds * 0.1, 720, request.pal ? 576 : 480, frame)) {
            item.thumbnail.width = frame.width;
            item.thumbnail.height = frame.height;
            item.thumbnail.rgb = std::move(frame.rgb);
        }
        item.name = !about.name.empty() ? about.name : "Title " + std::to_string(t);
        request.titles.push_back(std::move(item));
    }
    // A folder with no title set fails before any background is read.
    if (request.titles.empty()) return error = "no title set in " + videoTs, false;
    // The background is optional, but a named one that cannot be read fails the whole menu.
    if (!params.menuBackground.empty()) {
        std::string why;
        if (!ReadImageFile(params.menuBackground, request.background, &why))
            return error = params.menuBackground + ": " + why, false;
    }
    // Chapter menus first: they grow their title sets, which the title
    // menu's table of contents then lists where they now lie.
    for (int t = 1; params.chapterMenus && t <= int(request.titles.size()); ++t)
        if (!std::filesystem::exists(TitleSetFile(videoTs, t, 0, "VOB")) &&
            !MakeChapterMenu(videoTs, t, request, error))
            return false;
    // The title menu is built only after every chapter menu has been made; the first chapter menu
    // that fails returns with its error.
    CTitleMenuBuilder builder;
    if (!builder.Build(request)) return error = builder.Error(), false;
    return true;
}

}  // namespace lumivale
