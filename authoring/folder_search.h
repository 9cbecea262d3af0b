#pragma once
// The files of the wanted kinds in a folder dropped on a task window.

#include <string>
#include <vector>

namespace lumivale {

// The files under `folder` (folders within it included) whose extension is
// one of `kinds` (lower case, with the dot), matched without regard to case,
// in name order.
std::vector<std::string> FindFilesInFolder(const std::string& folder, const std::vector<std::string>& kinds);

// The photos a slide show takes (".jpg", ".jpeg", ".png", ".bmp", ".tif",
// ".tiff", ".gif") in a dropped folder, in name order.
std::vector<std::string> FindPhotosInFolder(const std::string& folder);

}  // namespace lumivale
