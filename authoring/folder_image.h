#pragma once
// The disc image of an existing DVD-Video folder, as the image writer and the
// recorder take it: the VIDEO_TS folder found (given itself or the folder
// holding it), every IFO checked to read, the files laid out.

#include <string>

namespace lumivale {

class UDF_Disc;

enum class EFolderImage {
    kOk,
    kNotDvdFolder,   // no VIDEO_TS folder with DVD-Video files
    kUnusable,       // `detail` names the file and what is wrong
};

// On kOk `disc` holds the layout and `videoTs` the folder used.
EFolderImage BuildFolderImage(const std::string& folder, const std::string& label, UDF_Disc& disc,
                              std::string& videoTs, std::string& detail);

}  // namespace lumivale
