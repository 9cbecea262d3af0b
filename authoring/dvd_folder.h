#pragma once
// Preparing the output folder of a build: the VIDEO_TS/AUDIO_TS pair, the
// check that every file of the coming title sets can be written, and the
// removal of the title sets a new build replaces.

#include <string>

namespace lumivale {

// "<dvdFolder>/VIDEO_TS" (the folder the build writes into).
std::string VideoTsFolder(const std::string& dvdFolder);

// Creates dvdFolder/VIDEO_TS and an empty dvdFolder/AUDIO_TS; false with
// `failed` naming the folder that could not be made.
bool PrepareDvdFolder(const std::string& dvdFolder, std::string& failed);

// True when VIDEO_TS.IFO exists: the user is asked before replacing a DVD.
bool DvdExists(const std::string& videoTs);

// True when title set `set` of the VIDEO_TS folder has a readable IFO.
bool TitleSetExists(const std::string& videoTs, int set);

// Opens every output file of title sets first..first+count-1 for writing
// (without truncating what is there); false with `failed` naming the first
// file that cannot be written.
bool CheckOutputFiles(const std::string& videoTs, int first, int count, std::string& failed);

// True for a file name (as written in the folder) that a build of title sets
// from `first` on makes anew or removes: the files of title sets first..99
// and VIDEO_TS.IFO/BUP/VOB.
bool ReplacedByBuild(const std::string& name, int first);

// Deletes the files of title sets first..99, so that no title set of an
// earlier, longer build is left behind. VIDEO_TS.IFO/BUP then list the title
// sets kept (those below `first`), or are deleted when none is kept.
void DeleteTitleSets(const std::string& videoTs, int first);

}  // namespace lumivale
