#include "authoring/folder_image.h"

#include "discimage/udf_disc.h"
#include "dvdvideo/ifo_reader.h"

namespace lumivale {

EFolderImage BuildFolderImage(const std::string& folder, const std::string& label, UDF_Disc& disc,
                              std::string& videoTs, std::string& detail) {
    videoTs.clear();
    detail.clear();
    if (!FindVideoTsFolder(folder, videoTs)) return EFolderImage::kNotDvdFolder;
    // An IFO a player cannot read gives a disc that does not play.
    if (!CheckFolderNavigation(videoTs, detail)) return EFolderImage::kUnusable;
    if (!disc.BuildFromFolder(videoTs, label)) {
        detail = disc.LastError();
        return EFolderImage::kUnusable;
    }
    return EFolderImage::kOk;
}

}  // namespace lumivale
