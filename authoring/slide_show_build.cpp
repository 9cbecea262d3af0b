/*
 * Builds a photo slide show as one DVD title. The build record is set for one title of the show's
 * length, with the bit rate capped for still pictures. The DVD folder is then checked and staged,
 * and the photos are filled into a slide source. That source feeds a picture encoder and a sound
 * coder, both handed to the multiplexer that writes the title set. A title menu, when asked for,
 * is made after the title, and the staging is committed or abandoned by the outcome.
 */
#include "authoring/slide_show_build.h"

#include "authoring/disc_menu.h"

#include <memory>
#include <utility>

#include "audio/coded_audio.h"
#include "authoring/messages.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_mplex.h"
#include "mpeg2enc/encoded_video.h"
#include "platform/cpu_features.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_pictures.h"
#include "slideshow/slide_show_list.h"
#include "slideshow/slide_sound.h"

namespace lumivale {

void LimitSlideShowBitRate(CDVDParams& params) {
    // Only lowers: a derived rate below the cap, such as 4,000,000, is kept.
    if (params.videoBitRate > kSlideShowMaxBitRate) params.videoBitRate = kSlideShowMaxBitRate;
}

void SetSlideShowBudget(CDVDParams& params, int totalSeconds) {
    params.titleCount = 1;
    // A zero or negative length is stored as 0 seconds.
    params.titleSeconds[0] = totalSeconds > 0 ? totalSeconds : 0;
    // The audio kind is set before DeriveBitRate, so the budget accounts for it; the cap comes
    // last so it bounds the derived rate.
    params.titleAudioKind[0] = AudioKindFor(params);
    params.DeriveBitRate();
    LimitSlideShowBitRate(params);
}

bool BuildSlideShowTitle(CPhotoSlideSource& source, int titleIndex, CDVDParams& params, int totalSeconds,
                         CProgress* progress, std::string& error, int& warnings) {
    // The source's compression must follow the record before the sound coder is built, because
    // CCodedAudio is given source.Compressed().
    source.SetCompressed(params.compressAudio != 0);
    CSlidePictures pictures(source);
    auto video = std::make_unique<CEncodedVideo>(pictures);
    // The coded stream is the same with one or two coding threads (on two
    // cores a second one made a 20-photo show about 8 % slower).
    video->Encoder().SetThreads(CSlidePictures::CodingThreads(DetectCpuFeatures().cpuCount));
    CSlideSound sound(source);
    auto audio = std::make_unique<CCodedAudio>(sound, source.Compressed());

    CDVDMplex mux;
    mux.SetProgress(progress);
    // The encoder and the audio coder are moved into the multiplexer here; the local pointers are
    // empty afterwards.
    const int ok = mux.BuildFromSlideShow(titleIndex, params, std::move(video), std::move(audio), totalSeconds);
    // The warning count is handed back even when the build failed.
    warnings = mux.TotalWarnings();
    error = ok ? std::string() : DvdErrorText(mux.Error());
    return ok != 0;
}

CSlideShowBuild::CSlideShowBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress)
    : params_(std::move(params)), user_(user), progress_(progress) {}

bool CSlideShowBuild::Run(const CSlideShowList& list, const std::string& dvdFolder, int startTitle) {
    if (list.PhotoCount() == 0) {
        user_.ShowMessage(GetText(text::kNoPhotoInList));
        return false;
    }
    // An out-of-range start title falls back to title 1 instead of failing.
    if (startTitle < 1 || startTitle > kMaxTitles) startTitle = 1;

    const int totalSeconds = list.TotalSeconds();
    // The budget is set before CheckDvdFolder, which uses its seconds and bit rate to refuse a
    // show that cannot fit and to estimate the bytes needed.
    SetSlideShowBudget(params_, totalSeconds);
    std::string videoTs;
    CDvdStaging staging;
    if (!CheckDvdFolder(dvdFolder, startTitle, 1, params_, user_, videoTs, staging)) return false;
    // From here the title is written into the staging work folder, not into the existing VIDEO_TS.
    params_.outputFolder = videoTs;

    CPhotoSlideSource source;
    source.Setup(params_.width, params_.height, params_.frameRate);
    list.FillSource(source);

    std::string error;
    bool ok = BuildSlideShowTitle(source, startTitle - 1, params_, totalSeconds, progress_, error, warnings_);
    if (ok && params_.titleMenu) {
        // The show's button shows its first photo.
        std::vector<DiscMenuTitle> titles(size_t(startTitle - 1));
        // With startTitle 3 the list holds two blank entries followed by the show's entry, whose
        // picture is the path of photo 0.
        titles.push_back({menuName_.empty() ? "Slide show" : menuName_, list.PhotoText(0, kColPath)});
        ok = MakeDiscMenu(videoTs, params_, titles, error);
    }
    // FinishDvdBuild runs whatever happened, so a failed title or menu abandons the staging.
    if (!ok) user_.ShowMessage(FormatText(text::kDvdNotFinished, error));
    return FinishDvdBuild(staging, ok, user_);
}

}  // namespace lumivale
