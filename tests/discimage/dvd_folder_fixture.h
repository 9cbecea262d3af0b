#pragma once
// Synthetic VIDEO_TS folders: files with the DVD-Video names and contents
// that differ at every byte, so a misplaced sector shows.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumivale::test {

using FileList = std::vector<std::pair<std::string, uint64_t>>;  // name, byte length

// The byte at `offset` of a fixture file named `name`.
uint8_t FixtureByte(const std::string& name, uint64_t offset);
// Creates `dir` (and parents) and the files in it.
void MakeDvdFolder(const std::string& dir, const FileList& files);
// VIDEO_TS.IFO/VOB/BUP and `titleSets` title sets of IFO, VOB 0..9 and BUP,
// each file `bytes` long.
FileList FullFolder(int titleSets, uint64_t bytes);
// Overwrites the start of VIDEO_TS.IFO and of VTS_01_0.IFO..VTS_nn_0.IFO in
// `dir` with the smallest tables that read as a DVD of `titleSets` one-title
// title sets (no cells), keeping each file's length and the rest of its
// bytes. VIDEO_TS.IFO needs 2 sectors, each VTS IFO 3.
void WriteMinimalNavigation(const std::string& dir, int titleSets);

}  // namespace lumivale::test
