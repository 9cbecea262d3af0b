#pragma once
// The camcorder job: each capture records one scene ("footage") of a set
// length from a camcorder into the DVD being made, as the title set of its
// footage number, chapters every 120 seconds.

#include <string>

#include "authoring/video_build.h"
#include "core/dvd_params.h"

namespace lumivale {

class CProgress;
class CVcrTransport;
struct CaptureDevice;

inline constexpr int kMaxFootageNumber = 49;
inline constexpr int kMinSceneSeconds = 1;
inline constexpr int kMaxSceneSeconds = 7200;

// A scene's length kept within kMinSceneSeconds..kMaxSceneSeconds.
int ClampSceneSeconds(int seconds);
// Only footage numbers 1..kMaxFootageNumber are captured.
bool FootageCapturable(int footage);

class CCamcorderBuild {
public:
    CCamcorderBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress);

    // Captures footage `footage` of `seconds` (kept within the limits) from
    // `device` as title set `footage` of dvdFolder/VIDEO_TS; earlier title
    // sets stay. With `play` the tape is started first through `transport`
    // (may be null: a device without one). True only when the title was
    // written; otherwise the user has been told why.
    bool Capture(const CaptureDevice& device, CVcrTransport* transport, int footage, int seconds, bool play,
                 const std::string& dvdFolder);

    // Of the last capture: pictures the device sent, those dropped because
    // the encoder fell behind, seconds of sound dropped, the title's length.
    int PicturesTaken() const { return taken_; }
    int DroppedPictures() const { return dropped_; }
    double DroppedSoundSeconds() const { return droppedSoundSeconds_; }
    double TitleSeconds() const { return titleSeconds_; }
    int MultiplexerWarnings() const { return warnings_; }
    const CDVDParams& Params() const { return params_; }

private:
    CDVDParams params_;
    CVideoBuildUser& user_;
    CProgress* progress_;
    int taken_ = 0;
    int dropped_ = 0;
    double droppedSoundSeconds_ = 0.0;
    double titleSeconds_ = 0.0;
    int warnings_ = 0;
};

}  // namespace lumivale
