#pragma once
// "Fix DVD Video Table of Contents": rewrites VIDEO_TS.IFO and every backup
// (.BUP) of a folder from the title sets it holds.

#include <string>

namespace lumivale {

// `folder` is the VIDEO_TS folder or the disc's root folder holding it.
// True with the number of title sets listed; false with `error` saying why.
bool FixTableOfContents(const std::string& folder, bool dropDamaged, int& titleSets, std::string& error);

}  // namespace lumivale
