/*
 * Opens what a burn records, judged by what the path is on disk. A directory is laid out as a UDF
 * image through BuildFolderImage, and a regular file is opened as an ISO image. sectors_ points at
 * whichever one is kept. The file also formats the data-size text and picks the recorder
 * transport, either simulated or SG_IO.
 */
#include "authoring/burn_source.h"

#include <sys/stat.h>

#include <cstdio>

#include "authoring/folder_image.h"
#include "core/ui_text.h"
#include "discimage/iso_disc.h"
#include "discimage/udf_disc.h"
#include "platform/sg_io_transport.h"
#include "recorder/burner.h"
#include "recorder/simulated_recorder.h"

namespace lumivale {

CBurnSource::CBurnSource() = default;
CBurnSource::~CBurnSource() = default;

bool CBurnSource::Open(const std::string& path, const std::string* label, std::string& message) {
    // Everything is reset first, so a failed Open keeps no earlier source. sectors_ is then null,
    // and Sectors() must not be called.
    folder_.reset();
    image_.reset();
    sectors_ = nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A null label takes the default disc label text; an empty result takes the empty-label
        // text.
        std::string name = label ? *label : GetText(text::kDefaultDiscLabel);
        if (name.empty()) name = GetText(text::kEmptyDiscLabel);
        auto disc = std::make_unique<UDF_Disc>();
        std::string videoTs, detail;
        switch (BuildFolderImage(path, name, *disc, videoTs, detail)) {
            case EFolderImage::kOk:
                break;
            case EFolderImage::kNotDvdFolder:
                message = FormatText(text::kNotBurnSource, path.c_str());
                return false;
            case EFolderImage::kUnusable:
                message = FormatText(text::kIsoFolderUnusable, detail);
                return false;
        }
        description_ = FormatText(text::kBurnFolderSource, videoTs.c_str());
        folder_ = std::move(disc);
        sectors_ = folder_.get();
        return true;
    }
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        auto image = std::make_unique<ISO_Disc>();
        if (image->Open(path) == 0) {
            // The image's own error text is used when it has one; otherwise the general "not a
            // burn source" message is shown.
            message = image->LastError().empty() ? FormatText(text::kNotBurnSource, path.c_str()) : image->LastError();
            return false;
        }
        description_ = FormatText(text::kBurnImageSource, path.c_str());
        image_ = std::move(image);
        sectors_ = image_.get();
        return true;
    }
    message = FormatText(text::kNotBurnSource, path.c_str());
    return false;
}

std::string BurnSizeText(uint32_t blocks) {
    char size[32];
    // Each block counts as 2 KB. Under 512 blocks the size is shown in KB, so 300 blocks gives
    // "600 KB". From 512 up it is shown in MB, so 2048 blocks gives "4 MB".
    if (blocks < 512)
        std::snprintf(size, sizeof size, "%d KB", int(blocks * 2));
    else
        std::snprintf(size, sizeof size, "%d MB", int(blocks / 512));
    return FormatText(text::kBurnDataSize, size, double(blocks) * 100.0 / kDvdCapacityBlocks);
}

std::unique_ptr<CScsiTransport> OpenRecorderTransport(const std::string& device, std::string& error,
                                                      const CSgIoTransport** sg) {
    if (sg) *sg = nullptr;
    if (CSimulatedRecorder::IsDeviceSpec(device)) return CSimulatedRecorder::FromDeviceSpec(device, error);
    auto t = std::make_unique<CSgIoTransport>(device);
    // *sg is set only for a real device. The simulated path returns before this and leaves it
    // null.
    if (sg) *sg = t.get();
    return t;
}

}  // namespace lumivale
