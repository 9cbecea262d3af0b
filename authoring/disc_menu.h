#pragma once
// The title menu of a finished VIDEO_TS folder, for the build drivers: one
// button per title set of the folder, each with a picture from about a
// tenth into its title and its name.

#include <string>
#include <vector>

#include "core/dvd_params.h"

namespace lumivale {

// What the menu knows of a title beyond its title set: its name (empty:
// "Title n") and a picture file for its button (empty: a picture from the
// title itself, e.g. a slide show gives its first photo).
struct DiscMenuTitle {
    std::string name;
    std::string picture;
};

// `titles` describes titles 1, 2, ... as far as they are known. False with
// `error` when the menu cannot be made.
bool MakeDiscMenu(const std::string& videoTs, const CDVDParams& params, const std::vector<DiscMenuTitle>& titles,
                  std::string& error);

// The name a source has in the menu: its file name without the extension.
std::string MenuNameOf(const std::string& path);

}  // namespace lumivale
