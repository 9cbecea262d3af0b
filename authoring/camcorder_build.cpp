#include "authoring/camcorder_build.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "audio/coded_audio.h"
#include "authoring/messages.h"
#include "authoring/vcr_control.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_mplex.h"
#include "media/capture_device.h"
#include "media/capture_source.h"
#include "media/captured_pictures.h"
#include "media/captured_sound.h"
#include "mpeg2enc/encoded_video.h"
#include "platform/cpu_features.h"
#include "platform/folder_lock.h"

namespace lumivale {

namespace {

// 48 kHz 16-bit stereo.
constexpr double kPcmBytesPerSecond = 48000.0 * 4;

// Passes the writer's progress on under the capture's own caption.
class CSceneProgress : public CProgress {
public:
    CSceneProgress(CProgress* outer, std::string caption) : outer_(outer), caption_(std::move(caption)) {}
    void SetCaption(const std::string& text) override {
        if (outer_) outer_->SetCaption(caption_ + ": " + text);
    }
    void Update(double done, double total, const std::string& detail) override {
        if (outer_) outer_->Update(done, total, detail);
    }
    bool IsCancelled() const override { return outer_ && outer_->IsCancelled(); }

private:
    CProgress* outer_;
    std::string caption_;
};

}  // namespace

int ClampSceneSeconds(int seconds) { return std::clamp(seconds, kMinSceneSeconds, kMaxSceneSeconds); }

bool FootageCapturable(int footage) { return footage >= 1 && footage <= kMaxFootageNumber; }

CCamcorderBuild::CCamcorderBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress)
    : params_(std::move(params)), user_(user), progress_(progress) {}

bool CCamcorderBuild::Capture(const CaptureDevice& device, CVcrTransport* transport, int footage, int seconds,
                              bool play, const std::string& dvdFolder) {
    taken_ = dropped_ = warnings_ = 0;
    droppedSoundSeconds_ = titleSeconds_ = 0.0;
    if (!FootageCapturable(footage)) {
        user_.ShowMessage(FormatText(text::kSceneNotCaptured, footage));
        return false;
    }
    seconds = ClampSceneSeconds(seconds);
    if (!EarlierTitlesExist(dvdFolder, footage, user_)) return false;
    std::string videoTs;
    CFolderLock lock;
    if (!CheckDvdFolder(dvdFolder, footage, 1, user_, videoTs, lock, true)) return false;

    params_.outputFolder = videoTs;
    params_.titleCount = 1;
    params_.titleSeconds[0] = seconds;
    params_.titleAudioKind[0] = AudioKindFor(params_);
    params_.DeriveBitRate();

    // "Play and Capture": the tape starts, then the capture; it stops with
    // the capture, as when the window closes.
    std::unique_ptr<CVcrControl> played;
    if (play && transport) {
        auto control = std::make_unique<CVcrControl>(*transport);
        if (const int warning = control->Check()) user_.ShowMessage(GetText(warning));
        else if (!control->Press(ETransportMode::kPlay))
            user_.ShowMessage(FormatText(text::kVcrModeRefused, GetText(text::kVcrPlay)));
        else played = std::move(control);
    }
    const double tapeAt = transport ? std::max(0.0, transport->TapeSeconds()) : 0.0;

    CCaptureSource source;
    std::string error;
    if (!source.Open(device, tapeAt, error)) {
        if (played) played->StopTape();
        user_.ShowMessage(device.kind == ECaptureKind::kDv ? GetText(text::kDvInitFailed)
                                                           : FormatText(text::kCaptureDeviceFailed,
                                                                        device.name.c_str(), error.c_str()));
        return false;
    }
    CCapturedPictures pictures(source, seconds);
    auto video = std::make_unique<CEncodedVideo>(pictures);
    video->Encoder().SetThreads(DetectCpuFeatures().cpuCount >= 2 ? 2 : 1);
    CCapturedSound sound(source);
    std::unique_ptr<CAudio> audio;
    if (source.HasAudio()) audio = std::make_unique<CCodedAudio>(sound, params_.compressAudio != 0);

    CSceneProgress progress(progress_, GetText(text::kDvLiveCapture));
    if (progress_)
        progress_->SetCaption(FormatText(text::kCapturingScene, footage, seconds, device.name.c_str()));
    CDVDMplex mux;
    mux.SetProgress(&progress);
    const int ok = mux.BuildFromCamcorder(footage - 1, params_, std::move(video), std::move(audio), seconds);
    source.Stop();
    if (played) played->StopTape();
    warnings_ = mux.TotalWarnings();
    taken_ = source.PicturesTaken();
    dropped_ = source.DroppedPictures();
    droppedSoundSeconds_ = double(source.DroppedSoundBytes()) / kPcmBytesPerSecond;
    if (dropped_ > 0) user_.ShowMessage(FormatText(text::kPicturesDropped, dropped_, taken_));
    if (droppedSoundSeconds_ > 0) user_.ShowMessage(FormatText(text::kSoundDropped, droppedSoundSeconds_));
    if (!ok) {
        user_.ShowMessage(FormatText(text::kDvdNotFinished, DvdErrorText(mux.Error())));
        return false;
    }
    if (mux.CellCount() > 0)
        titleSeconds_ = double(mux.Cell(mux.CellCount() - 1).endPts - mux.Cell(0).startPts) / 90000.0;
    // A tape that ended before the scene did gives a shorter title: kept, but said.
    if (titleSeconds_ < seconds - 1.0)
        user_.ShowMessage(FormatText(text::kSourceEndedEarly, device.name.c_str(), titleSeconds_, double(seconds)));
    return true;
}

}  // namespace lumivale
