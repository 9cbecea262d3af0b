#pragma once
// The slide-show job from "Create DVD" to the finished title: the folder
// checks of a one-title build, the build record with the slide-show bit-rate
// limit, the slide source filled from the lists, and the title written
// through the DVD writer.

#include <string>

#include "authoring/video_build.h"
#include "core/dvd_params.h"

namespace lumivale {

class CPhotoSlideSource;
class CProgress;
class CSlideShowList;

// Still pictures gain nothing from more: a slide show is never coded above it.
inline constexpr double kSlideShowMaxBitRate = 6500000.0;

// Lowers the record's video bit rate to kSlideShowMaxBitRate when higher.
void LimitSlideShowBitRate(CDVDParams& params);

// Fills the record for one slide-show title of `totalSeconds` (audio kind by
// compressAudio), derives the bit rate and lowers it to kSlideShowMaxBitRate.
void SetSlideShowBudget(CDVDParams& params, int totalSeconds);

// Writes title set titleIndex + 1 from a filled slide source (its audio
// compression taken from the record). True when the title was written;
// otherwise `error` says why. `warnings` receives the multiplexer's count.
bool BuildSlideShowTitle(CPhotoSlideSource& source, int titleIndex, CDVDParams& params, int totalSeconds,
                         CProgress* progress, std::string& error, int& warnings);

class CSlideShowBuild {
public:
    CSlideShowBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress);

    // Builds the show as title set startTitle of dvdFolder/VIDEO_TS; title
    // sets startTitle..99 of an earlier build are removed first. True only
    // when the title was written.
    bool Run(const CSlideShowList& list, const std::string& dvdFolder, int startTitle);

    // The show's name in the title menu (with a menu; default "Slide show").
    void SetMenuName(const std::string& name) { menuName_ = name; }

    int MultiplexerWarnings() const { return warnings_; }
    const CDVDParams& Params() const { return params_; }

private:
    CDVDParams params_;
    CVideoBuildUser& user_;
    CProgress* progress_;
    int warnings_ = 0;
    std::string menuName_;
};

}  // namespace lumivale
