#include "authoring/disc_menu.h"

#include <cstdio>
#include <filesystem>

#include "dvdvideo/ifo_reader.h"
#include "media/frame_grab.h"
#include "menu/title_menu_builder.h"
#include "platform/image_reader.h"

namespace lumivale {

namespace {

std::string TitleSetFile(const std::string& videoTs, int titleSet, int part, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, part, ext);
    return (std::filesystem::path(videoTs) / name).string();
}

}  // namespace

std::string MenuNameOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

bool MakeDiscMenu(const std::string& videoTs, const CDVDParams& params, const std::vector<DiscMenuTitle>& known,
                  std::string& error) {
    TitleMenuRequest request;
    request.videoTs = videoTs;
    request.pal = params.tvStandard == 1;
    request.wide = params.aspectCode == 3;
    for (int t = 1; t <= kMaxTitles; ++t) {
        std::vector<uint8_t> bytes;
        std::string why;
        IfoTitleSet titleSet;
        if (!ReadIfoFile(TitleSetFile(videoTs, t, 0, "IFO"), bytes, why) || !ParseTitleSet(bytes, titleSet, why)) break;
        MenuItem item;
        const size_t i = size_t(t - 1);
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
    if (request.titles.empty()) return error = "no title set in " + videoTs, false;
    if (!params.menuBackground.empty()) {
        std::string why;
        if (!ReadImageFile(params.menuBackground, request.background, &why))
            return error = params.menuBackground + ": " + why, false;
    }
    CTitleMenuBuilder builder;
    if (!builder.Build(request)) return error = builder.Error(), false;
    return true;
}

}  // namespace lumivale
