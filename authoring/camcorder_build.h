#pragma once
// The camcorder job: each capture records one scene ("footage") of a set
// length from a camcorder into the DVD being made, as the title set of its
// footage number, chapters every 120 seconds.

#include <cstdint>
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
    // What the DVD's title sets take of the disc after the last capture, in
    // bytes and as a share (0..100) of the disc size chosen.
    int64_t DiscBytesUsed() const { return discBytesUsed_; }
    double DiscPercentUsed() const;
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
    int64_t discBytesUsed_ = 0;
};

// The budget of a camcorder scene of `seconds` (kept within the limits) when
// the DVD's earlier scenes take `keptBytes` and play `keptSeconds`: two hours
// of scenes always fit the disc, so a scene gets the rate the room left
// allows for the rest of the two hours, or for itself when it is longer. The
// first scene gets the two-hour rate.
void SetSceneBudget(CDVDParams& params, int seconds, int64_t keptBytes, double keptSeconds);

}  // namespace lumivale
