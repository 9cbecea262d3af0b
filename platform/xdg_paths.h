#pragma once
// The fixed locations of the system on a Linux desktop (XDG base folders).

#include <string>
#include <vector>

namespace lumivale {

// $XDG_CONFIG_HOME/lumivale: "Lumivale.ini", "language.set".
std::string ConfigFolder();
// $XDG_STATE_HOME/lumivale: "dvdlog.txt" and the stream listings.
std::string StateFolder();
// $XDG_VIDEOS_DIR/Lumivale DVD: the default DVD video folder.
std::string DefaultDvdFolder();
// Folders holding "Language/*.txt", in search order: the installation's (or
// the source tree's when run from the build) and the user's own.
std::vector<std::string> LanguageFolders();
// The installation's data folder (done.wav, the still picture).
std::string DataFolder();

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace lumivale
