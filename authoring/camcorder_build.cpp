/*
 * Runs one camcorder capture from start to finish. It measures the title sets kept before this
 * footage number, sets the scene's budget, stages the DVD folder and may start the tape. It then
 * feeds the captured pictures through the video encoder and the captured sound through CCodedAudio
 * into the multiplexer. Afterwards it finishes the staging, reports dropped pictures and sound,
 * and measures the whole folder again for the disc-usage figures. CSceneProgress passes the
 * multiplexer's progress on, with the capture caption put in front.
 */
#include "authoring/camcorder_build.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <memory>
#include <utility>

#include "audio/coded_audio.h"
#include "authoring/dvd_folder.h"
#include "authoring/messages.h"
#include "authoring/vcr_control.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_mplex.h"
#include "dvdvideo/ifo_reader.h"
#include "media/capture_device.h"
#include "media/capture_source.h"
#include "media/captured_pictures.h"
#include "media/captured_sound.h"
#include "mpeg2enc/encoded_video.h"
#include "platform/cpu_features.h"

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
    // Without an outer progress the capture can never be cancelled.
    bool IsCancelled() const override { return outer_ && outer_->IsCancelled(); }

private:
    CProgress* outer_;
    std::string caption_;
};

// The bytes and playing time of title sets 1..last of the folder (as many as
// there are).
void MeasureTitleSets(const std::string& videoTs, int last, int64_t& bytes, double& seconds) {
    bytes = 0;
    seconds = 0.0;
    int sets = 0;
    // The loop stops at the first title set whose IFO cannot be read, so `sets` counts only the
    // IFO files read.
    for (int set = 1; set <= last; ++set, ++sets) {
        char name[24];
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", set);
        std::vector<uint8_t> ifo;
        std::string why;
        IfoTitleSet titleSet;
        if (!ReadIfoFile(videoTs + "/" + name, ifo, why)) break;
        // A set whose IFO does not parse still counts toward the bytes; only its playing time is
        // left out.
        if (ParseTitleSet(ifo, titleSet, why))
            for (const IfoProgramChain& chain : titleSet.programChains) seconds += chain.seconds;
    }
    // One listing of the folder for the files of all those title sets.
    std::error_code ec;
    // The error_code form means an unreadable folder adds no bytes instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(videoTs, ec)) {
        const std::string file = entry.path().filename().string();
        // Only names of the form VTS_NN_ are counted; for example, VTS_03_1.VOB counts toward set
        // 3.
        if (file.size() < 7 || file.compare(0, 4, "VTS_") != 0 || file[6] != '_' ||
            !std::isdigit(static_cast<unsigned char>(file[4])) || !std::isdigit(static_cast<unsigned char>(file[5])))
            continue;
        const int set = (file[4] - '0') * 10 + (file[5] - '0');
        std::error_code sizeError;
        if (set >= 1 && set <= sets)
            if (const auto size = entry.file_size(sizeError); !sizeError) bytes += int64_t(size);
    }
}

}  // namespace

void SetSceneBudget(CDVDParams& params, int seconds, int64_t keptBytes, double keptSeconds) {
    params.titleCount = 1;
    // For example, a 600-second scene with 5000 seconds kept gets max(600, 7200-5000) = 2200
    // seconds, so it is given the room left. A scene longer than the time left keeps its own
    // length.
    params.titleSeconds[0] =
        std::max(ClampSceneSeconds(seconds), kMaxSceneSeconds - static_cast<int>(std::ceil(keptSeconds)));
    params.titleAudioKind[0] = AudioKindFor(params);
    params.usedBytes = keptBytes;
    params.DeriveBitRate();
}

double CCamcorderBuild::DiscPercentUsed() const {
    // discSizeText is read as a byte count. A text that does not start with a number gives 0, and
    // the share reported is then 0.
    const double disc = double(std::strtoll(params_.discSizeText.c_str(), nullptr, 10));
    return disc > 0 ? double(discBytesUsed_) * 100.0 / disc : 0.0;
}

int ClampSceneSeconds(int seconds) { return std::clamp(seconds, kMinSceneSeconds, kMaxSceneSeconds); }

bool FootageCapturable(int footage) { return footage >= 1 && footage <= kMaxFootageNumber; }

CCamcorderBuild::CCamcorderBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress)
    : params_(std::move(params)), user_(user), progress_(progress) {}

bool CCamcorderBuild::Capture(const CaptureDevice& device, CVcrTransport* transport, int footage, int seconds,
                              bool play, const std::string& dvdFolder) {
    // The counters are reset first, so a failed capture does not report the figures of the one
    // before.
    taken_ = dropped_ = warnings_ = 0;
    droppedSoundSeconds_ = titleSeconds_ = 0.0;
    if (!FootageCapturable(footage)) {
        user_.ShowMessage(FormatText(text::kSceneNotCaptured, footage));
        return false;
    }
    seconds = ClampSceneSeconds(seconds);
    if (!EarlierTitlesExist(dvdFolder, footage, user_)) return false;
    int64_t keptBytes = 0;
    double keptSeconds = 0.0;
    // Only the title sets before this footage number are measured. This scene's own set and any
    // later ones stay out of the budget.
    MeasureTitleSets(VideoTsFolder(dvdFolder), footage - 1, keptBytes, keptSeconds);
    SetSceneBudget(params_, seconds, keptBytes, keptSeconds);
    std::string videoTs;
    CDvdStaging staging;
    if (!CheckDvdFolder(dvdFolder, footage, 1, params_, user_, videoTs, staging, true)) return false;
    params_.outputFolder = videoTs;

    // "Play and Capture": the tape starts, then the capture; it stops with
    // the capture, as when the window closes.
    std::unique_ptr<CVcrControl> played;
    if (play && transport) {
        auto control = std::make_unique<CVcrControl>(*transport);
        // A non-zero Check result is a text id, shown as a warning. The capture then goes on
        // without starting the tape.
        if (const int warning = control->Check()) user_.ShowMessage(GetText(warning));
        else if (!control->Press(ETransportMode::kPlay))
            user_.ShowMessage(FormatText(text::kVcrModeRefused, GetText(text::kVcrPlay)));
        else played = std::move(control);
    }
    // A negative tape position is taken as 0.
    const double tapeAt = transport ? std::max(0.0, transport->TapeSeconds()) : 0.0;

    CCaptureSource source;
    std::string error;
    if (!source.Open(device, tapeAt, error)) {
        // Once the tape has been started, each later exit stops it.
        if (played) played->StopTape();
        user_.ShowMessage(device.kind == ECaptureKind::kDv ? GetText(text::kDvInitFailed)
                                                           : FormatText(text::kCaptureDeviceFailed,
                                                                        device.name.c_str(), error.c_str()));
        return false;
    }
    CCapturedPictures pictures(source, seconds);
    auto video = std::make_unique<CEncodedVideo>(pictures);
    // Two encoder threads are used only when at least two CPUs are found.
    video->Encoder().SetThreads(DetectCpuFeatures().cpuCount >= 2 ? 2 : 1);
    CCapturedSound sound(source);
    std::unique_ptr<CAudio> audio;
    // When the source has no sound, audio stays null and the multiplexer gets no audio stream.
    if (source.HasAudio()) audio = std::make_unique<CCodedAudio>(sound, params_.compressAudio != 0);

    CSceneProgress progress(progress_, GetText(text::kDvLiveCapture));
    if (progress_)
        progress_->SetCaption(FormatText(text::kCapturingScene, footage, seconds, device.name.c_str()));
    CDVDMplex mux;
    mux.SetProgress(&progress);
    const int ok = mux.BuildFromCamcorder(footage - 1, params_, std::move(video), std::move(audio), seconds);
    // The source is stopped only after the build returns, and the tape is stopped right after it.
    source.Stop();
    if (played) played->StopTape();
    warnings_ = mux.TotalWarnings();
    taken_ = source.PicturesTaken();
    dropped_ = source.DroppedPictures();
    // Dropped sound bytes become seconds at 192000 bytes per second, so 96000 bytes is 0.5 s.
    droppedSoundSeconds_ = double(source.DroppedSoundBytes()) / kPcmBytesPerSecond;
    if (dropped_ > 0) user_.ShowMessage(FormatText(text::kPicturesDropped, dropped_, taken_));
    if (droppedSoundSeconds_ > 0) user_.ShowMessage(FormatText(text::kSoundDropped, droppedSoundSeconds_));
    if (!ok) {
        user_.ShowMessage(FormatText(text::kDvdNotFinished, DvdErrorText(mux.Error())));
        // A failed build still goes through FinishDvdBuild with false, and its result is what the
        // call returns.
        return FinishDvdBuild(staging, false, user_);
    }
    if (!FinishDvdBuild(staging, true, user_)) return false;
    double allSeconds = 0.0;
    // After a success the whole folder, up to kMaxTitles, is measured, including title sets after
    // this one.
    MeasureTitleSets(VideoTsFolder(dvdFolder), kMaxTitles, discBytesUsed_, allSeconds);
    if (mux.CellCount() > 0)
        titleSeconds_ = double(mux.Cell(mux.CellCount() - 1).endPts - mux.Cell(0).startPts) / 90000.0;
    // A tape that ended before the scene did gives a shorter title: kept, but said.
    if (titleSeconds_ < seconds - 1.0)
        user_.ShowMessage(FormatText(text::kSourceEndedEarly, device.name.c_str(), titleSeconds_, double(seconds)));
    return true;
}

}  // namespace lumivale
