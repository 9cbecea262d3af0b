/*
 * Runs a DVD build of video files and slide-show projects, each entry becoming its own title set.
 * The job is first checked against the title range and the earlier title sets, one bit-rate budget
 * is derived over all its titles, and the folder check makes room and starts a staging folder.
 * Each entry is then decoded, or filled from its project, encoded and multiplexed into its title
 * set. A title menu is added when asked for, and the staging is committed or abandoned by the
 * result. A progress wrapper relabels the multiplexer's progress per title, and free helpers probe
 * entries, DVD sources, subtitles and ranges.
 */
#include "authoring/video_build.h"

#include "authoring/disc_menu.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "audio/coded_audio.h"
#include "authoring/disc_plan.h"
#include "authoring/dvd_folder.h"
#include "authoring/messages.h"
#include "authoring/slide_show_build.h"
#include "authoring/video_title_plan.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_mplex.h"
#include "media/decoded_pictures.h"
#include "media/decoded_sound.h"
#include "media/dvd_titles.h"
#include "media/media_decoder.h"
#include "mpeg2enc/encoded_video.h"
#include "platform/cpu_features.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_show_project.h"
#include "subtitle/subtitle_track.h"

namespace lumivale {

namespace {

// Passes the writer's progress on with the title, pictures per second and
// the time left added.
class CTitleProgress : public CProgress {
public:
    // start_ is taken here and again at each caption, so rates are measured from the start of the
    // current stage.
    CTitleProgress(CProgress* outer, int title, int titles, double frameRate)
        : outer_(outer), title_(title), titles_(titles), frameRate_(frameRate),
          start_(std::chrono::steady_clock::now()) {}

    void SetCaption(const std::string& text) override {
        if (!outer_) return;
        outer_->SetCaption(FormatText(text::kTitleOfTitles, title_, titles_) + ": " + text);
        start_ = std::chrono::steady_clock::now();
    }
    void Update(double done, double total, const std::string& detail) override {
        if (!outer_) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // The update is passed on unchanged when the writer gives its own detail, within the first
        // half second of a stage, or while there is nothing to divide by.
        if (!detail.empty() || elapsed <= 0.5 || total <= 0 || done <= 0) {
            outer_->Update(done, total, detail);
            return;
        }
        // The writer counts seconds of the title: turn them into pictures.
        const double fps = done * frameRate_ / elapsed;
        // With 30 of 120 seconds done after 60 s at 25 fps, the rate is 30*25/60 = 12.5 pictures
        // per second and the time left is 60*90/30 = 180 seconds.
        const int left = static_cast<int>(std::lround(elapsed * (total - done) / done));
        outer_->Update(done, total, FormatText(text::kFpsTimeLeft, fps, FormatHms(left).c_str()));
    }
    // Without an outer progress the build is never cancelled through this wrapper.
    bool IsCancelled() const override { return outer_ && outer_->IsCancelled(); }

private:
    CProgress* outer_;
    int title_;
    int titles_;
    double frameRate_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

namespace {

// Decimal megabytes, rounded: 1,499,999 bytes gives 1.
int Megabytes(double bytes) { return static_cast<int>(std::lround(bytes / 1e6)); }

// The bytes of the files a build from `first` on replaces.
double ReplacedBytes(const std::string& videoTs, int first) {
    std::error_code ec;
    double bytes = 0;
    // A listing error ends the sum; a file whose size cannot be read adds nothing.
    for (std::filesystem::directory_iterator it(videoTs, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (ReplacedByBuild(it->path().filename().string(), first))
            if (const auto size = it->file_size(sizeError); !sizeError) bytes += double(size);
    }
    return bytes;
}

// The new DVD is written beside the earlier one: the file system must hold
// both until the swap. When it holds only one, removing the earlier DVD
// first is the user's choice, never made for them.
bool MakeRoom(const std::string& dvdFolder, const std::string& videoTs, int first, double neededBytes,
              bool replacing, CVideoBuildUser& user) {
    // A negative free size is taken as unknown, and the build goes ahead.
    const int64_t free = CDvdStaging::FreeBytes(dvdFolder);
    if (free < 0 || neededBytes <= double(free)) return true;
    const double replaced = replacing ? ReplacedBytes(videoTs, first) : 0.0;
    // The user is asked only when removing the files the build replaces would free enough: 4000 MB
    // needed, 3000 free and 1500 replaced qualifies.
    if (replaced > 0 && neededBytes <= double(free) + replaced) {
        if (!user.AskRemoveEarlier(FormatText(text::kNoRoomBesideEarlierDvd, dvdFolder.c_str(),
                                              Megabytes(neededBytes), Megabytes(double(free)))))
            return false;
        // The earlier title sets are deleted here, before anything is built, so they are gone even
        // if the build then fails.
        DeleteTitleSets(videoTs, first);
        return true;
    }
    // Reached when there is nothing to remove or removing it would still not free enough.
    user.ShowMessage(FormatText(text::kNoRoomForDvd, dvdFolder.c_str(), Megabytes(neededBytes),
                                Megabytes(double(free))));
    return false;
}

}  // namespace

bool CheckDvdFolder(const std::string& dvdFolder, int startTitle, int count, const CDVDParams& budget,
                    CVideoBuildUser& user, std::string& videoTs, CDvdStaging& staging, bool onlyTheseTitles) {
    int seconds = 0;
    // Sums the budget's title lengths, counting at most kMaxTitles titles.
    for (int i = 0; i < budget.titleCount && i < kMaxTitles; ++i) seconds += budget.titleSeconds[size_t(i)];
    // A budget with no seconds skips the check; otherwise a derived rate below kMinVideoBitRate
    // means the titles cannot fit on the disc size.
    if (seconds > 0 && budget.videoBitRate < kMinVideoBitRate) {
        user.ShowMessage(FormatText(text::kTitlesDoNotFit, FormatHms(seconds).c_str(), budget.discSizeText.c_str(),
                                    std::max(0.0, budget.videoBitRate) / 1000.0));
        return false;
    }
    const double neededBytes = budget.EstimatedBytes();
    std::string failed;
    if (!PrepareDvdFolder(dvdFolder, failed)) {
        user.ShowMessage(FormatText(text::kCannotCreateFolder, failed));
        return false;
    }
    // The lock is taken before the replace question and the space check, and every later failure
    // returns with it taken in the caller's staging object.
    if (!staging.Lock(dvdFolder)) {
        user.ShowMessage(FormatText(text::kDvdFolderBusy, dvdFolder));
        return false;
    }
    const std::string current = VideoTsFolder(dvdFolder);
    // With onlyTheseTitles only the start title set counts as replaced; otherwise any existing DVD
    // does.
    const bool replacing = onlyTheseTitles ? TitleSetExists(current, startTitle) : DvdExists(current);
    // Declining returns before MakeRoom, so nothing is deleted.
    if (replacing && !user.AskReplace(FormatText(text::kReplaceDvd, current))) return false;
    if (!MakeRoom(dvdFolder, current, startTitle, neededBytes, replacing, user)) return false;
    if (!staging.Begin(startTitle, failed)) {
        user.ShowMessage(FormatText(text::kUnableToWriteFile, failed));
        return false;
    }
    // The caller writes into the staging work folder, and the output files are checked there.
    videoTs = staging.WorkFolder();
    if (!CheckOutputFiles(videoTs, startTitle, count, failed)) {
        user.ShowMessage(FormatText(text::kUnableToWriteFile, failed));
        return false;
    }
    return true;
}

bool FinishDvdBuild(CDvdStaging& staging, bool made, CVideoBuildUser& user) {
    const std::string current = VideoTsFolder(staging.DvdFolder());
    if (!made) {
        // The work folder is abandoned; when an earlier DVD is still there the user is told it is
        // unchanged.
        staging.Abandon();
        if (DvdExists(current)) user.ShowMessage(FormatText(text::kEarlierDvdUnchanged, current));
        return false;
    }
    std::string failed;
    if (staging.Commit(failed)) return true;
    // A failed commit is abandoned too and reported as the DVD not replaced.
    staging.Abandon();
    user.ShowMessage(FormatText(text::kCannotReplaceDvd, current));
    return false;
}

bool EarlierTitlesExist(const std::string& dvdFolder, int startTitle, CVideoBuildUser& user) {
    // A gap below the first title set built would leave a folder that lists
    // none of the new titles.
    for (int t = 1; t < startTitle; ++t) {
        if (!TitleSetExists(VideoTsFolder(dvdFolder), t)) {
            // With startTitle 4 and title set 2 absent, the message is formatted with 4, 3 and 2.
            user.ShowMessage(FormatText(text::kStartTitleGap, startTitle, startTitle - 1, t));
            return false;
        }
    }
    return true;
}

bool ResolveDvdSource(const std::string& path, int title, std::vector<std::string>& sources, std::string& message) {
    sources.clear();
    std::vector<CDvdTitle> titles;
    std::string error;
    // A path that cannot be listed as a DVD is taken as a plain media file and passed through.
    if (!ListDvdTitles(path, titles, error)) {
        sources.push_back(path);
        return true;
    }
    if (titles.empty()) {
        // Listed but with no titles: the lister's error becomes the message.
        message = error;
        return false;
    }
    for (const CDvdTitle& t : titles)
        if (title <= 0 || t.number == title) sources.push_back(t.SourcePath());
    if (sources.empty()) {
        // The last listed title's number is shown as the highest one available.
        message = FormatText(text::kDvdSourceNoTitle, path.c_str(), title, titles.back().number);
        return false;
    }
    return true;
}

bool SubtitleUsable(const std::string& path, bool ntsc, std::string& message) {
    CSubTitleTrack check;
    // The track is opened only to see whether it can be; NTSC gives 1 as the second argument, and
    // the refusal text comes from the track's problem.
    if (check.Open(path, ntsc ? 1 : 0, 0)) return true;
    message = SubtitleProblemText(check);
    return false;
}

bool RangeStartsInside(const JobEntry& entry, int startSeconds, std::string& message) {
    // A start of 0, an unknown length, or a start before the end passes; a start of 600 on a
    // 600-second file fails.
    if (startSeconds <= 0 || entry.durationSeconds <= 0 || startSeconds < entry.durationSeconds) return true;
    message = FormatText(text::kRangePastEnd, entry.path.c_str(), startSeconds, double(entry.durationSeconds));
    return false;
}

bool ProbeJobEntry(const std::string& path, JobEntry& entry, std::string& message) {
    // A project is probed for its length without decoding; it counts as PCM audio with no picture
    // size and is marked as a slide show.
    if (CSlideShowProject::IsProjectPath(path)) {
        int seconds = 0;
        CProjectProblem problem;
        if (!CSlideShowProject::ProbeLength(path, seconds, problem)) {
            message = FormatText(text::kUnableToOpenVideoFile, path);
            message += '\n';
            message += ProjectProblemText(problem);
            return false;
        }
        entry.path = path;
        entry.durationSeconds = seconds;
        entry.audio = JobAudio::Pcm;
        entry.width = entry.height = 0;
        entry.slideShow = true;
        return true;
    }
    CMediaDecoder decoder;
    // The duration, audio kind and size stored below come from this open.
    if (!decoder.Open(path, true)) {
        message = FormatText(text::kUnableToOpenVideoFile, path);
        if (decoder.Problem()) {
            message += '\n';
            message += MediaProblemText(decoder.Problem());
        }
        return false;
    }
    entry.path = path;
    const double seconds = decoder.DurationSeconds();
    // Rounded to whole seconds; an unknown or negative duration becomes 0.
    entry.durationSeconds = seconds > 0 ? static_cast<int>(std::lround(seconds)) : 0;
    entry.audio = !decoder.HasAudio() ? JobAudio::None : decoder.AudioIsAc3() ? JobAudio::Ac3 : JobAudio::Pcm;
    entry.width = decoder.SourceWidth();
    entry.height = decoder.SourceHeight();
    return true;
}

CVideoBuild::CVideoBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress)
    : params_(std::move(params)), user_(user), progress_(progress) {}

bool CVideoBuild::Run(const CVideoJob& job, const std::string& dvdFolder, int startTitle) {
    if (startTitle < 1 || startTitle > kMaxTitles) startTitle = 1;
    const auto& entries = job.Entries();
    const int count = static_cast<int>(entries.size());
    if (count == 0) return false;
    // Every entry needs a title set number up to kMaxTitles: start 98 with 3 entries reaches 100
    // and is refused.
    if (startTitle + count - 1 > kMaxTitles) {
        user_.ShowMessage(FormatText(text::kDvdTitleSetRange, std::to_string(startTitle + count - 1)));
        return false;
    }
    if (!EarlierTitlesExist(dvdFolder, startTitle, user_)) return false;

    // One budget over every title of this build.
    SetJobTitles(params_, job);
    // The job's titles are set first, so the disc size is shared over all of them; CheckDvdFolder
    // then tests the resulting rate.
    params_.DeriveBitRate();

    std::string videoTs;
    CDvdStaging staging;
    if (!CheckDvdFolder(dvdFolder, startTitle, count, params_, user_, videoTs, staging))
        return false;
    params_.outputFolder = videoTs;
    // BuildAll runs inside the staging, and its result decides between commit and abandon.
    return FinishDvdBuild(staging, BuildAll(job, videoTs, startTitle), user_);
}

bool CVideoBuild::BuildAll(const CVideoJob& job, const std::string& videoTs, int startTitle) {
    const auto& entries = job.Entries();
    const int count = static_cast<int>(entries.size());
    for (int i = 0; i < count; ++i) {
        // Titles are numbered 1 to count in the progress caption, whatever startTitle is.
        CTitleProgress titleProgress(progress_, i + 1, count, params_.frameRate);
        // The first failing entry stops the build; titles already written go with the abandoned
        // staging.
        if (!BuildEntry(entries[static_cast<size_t>(i)], startTitle + i - 1, titleProgress)) return false;
    }
    if (params_.titleMenu) {
        // Titles before this build keep the names the menu gives unknown titles.
        std::vector<DiscMenuTitle> titles(size_t(startTitle - 1));
        // A blank menu name falls back to MenuNameOf the path, and video titles give no picture.
        for (const JobEntry& e : entries) titles.push_back({e.menuName.empty() ? MenuNameOf(e.path) : e.menuName, {}});
        std::string error;
        if (!MakeDiscMenu(videoTs, params_, titles, error)) {
            user_.ShowMessage(FormatText(text::kDvdNotFinished, error));
            return false;
        }
    }
    return true;
}

bool CVideoBuild::BuildSlideShowEntry(const JobEntry& entry, int titleIndex, CProgress& progress) {
    CPhotoSlideSource source;
    source.Setup(params_.width, params_.height, params_.frameRate);
    CProjectProblem problem;
    // A project that cannot be read is reported with the same "unable to open" text as a video
    // file, followed by the project's reason.
    if (!CSlideShowProject::BuildSource(entry.path, source, problem)) {
        std::string message = FormatText(text::kUnableToOpenVideoFile, entry.path);
        message += '\n';
        message += ProjectProblemText(problem);
        user_.ShowMessage(message);
        return false;
    }
    // Missing photos are only a warning: the show is still built from the photos that were found.
    if (problem.missingPhotos > 0) user_.ShowMessage(ProjectPhotosMissingText(problem));
    int warnings = 0;
    std::string error;
    const bool ok = BuildSlideShowTitle(source, titleIndex, params_, entry.durationSeconds, &progress, error, warnings);
    // Warnings add up across entries, failed ones included.
    warnings_ += warnings;
    if (!ok) user_.ShowMessage(FormatText(text::kDvdNotFinished, error));
    return ok;
}

bool CVideoBuild::BuildEntry(const JobEntry& entry, int titleIndex, CProgress& progress) {
    if (entry.slideShow) return BuildSlideShowEntry(entry, titleIndex, progress);
    CMediaDecoder decoder;
    decoder.SetTarget(params_.width, params_.height, params_.frameRate);
    if (!decoder.Open(entry.path, false)) {
        std::string message = FormatText(text::kUnableToOpenVideoFile, entry.path);
        if (decoder.Problem()) {
            message += '\n';
            message += MediaProblemText(decoder.Problem());
        }
        user_.ShowMessage(message);
        return false;
    }
    const bool wholeSource = entry.startSeconds == 0 && entry.endSeconds >= entry.durationSeconds;
    // Only a partial range seeks: a range from 60 to 150 seconds gives Seek(60, 90).
    if (!wholeSource) decoder.Seek(entry.startSeconds, entry.endSeconds - entry.startSeconds);

    CDecodedSound sound(decoder);
    std::unique_ptr<CAudio> audio;
    // Layer II is coded on a thread of its own: the multiplexer's thread
    // also feeds the encoder, and on a cheap source it is the critical path.
    if (decoder.HasAudio()) audio = std::make_unique<CCodedAudio>(sound, params_.compressAudio != 0, true);

    CDecodedPictures pictures(decoder);
    auto video = std::make_unique<CEncodedVideo>(pictures);
    // The coded stream is the same with one or two coding threads.
    video->Encoder().SetThreads(DetectCpuFeatures().cpuCount >= 2 ? 2 : 1);

    // Decoding is the road's critical stage: it starts now and fills the
    // picture queue while the multiplexer and the encoder get ready. (Running
    // the encoding side a few nice steps below decoding was tried: on a
    // shared machine it starved the encoder, 18.2 s against 13.7 s without
    // on the 720p H.264 clip of bench/video/video_road_bench.sh.)
    decoder.Run();
    CDVDMplex mux;
    mux.SetProgress(&progress);
    // A source that names its sound's language gives it to its title; the
    // setting is for the sources that name none.
    const std::string languageSetting = params_.audioLanguage;
    // The source's language replaces the setting only for this title.
    if (!decoder.Facts().audioLanguage.empty()) params_.audioLanguage = decoder.Facts().audioLanguage;
    const int ok = mux.BuildFromVideoFile(titleIndex, params_, std::move(video), std::move(audio),
                                          PlanVideoTitle(entry.path, entry.startSeconds, entry.endSeconds),
                                          entry.subtitle.empty() ? nullptr : CreateSubtitleTrack(), entry.subtitle);
    // The setting is restored so the next entry starts again from the user's choice.
    params_.audioLanguage = languageSetting;
    warnings_ += mux.TotalWarnings();
    // The decoder is stopped after multiplexing, whatever its result.
    decoder.Stop();
    if (!ok) {
        user_.ShowMessage(FormatText(text::kDvdNotFinished, DvdErrorText(mux.Error())));
        return false;
    }
    // A source whose pictures stop well before its announced length (a file
    // cut short, or cut while being read) gives a short title: kept, but said.
    // The pictures' end on the source's clock: a source whose pictures start
    // late (after its sound) ends that much later too.
    const double made = double(mux.Cell(mux.CellCount() - 1).endPts - mux.Cell(0).startPts) / 90000.0;
    const double lateStart =
        decoder.FirstVideoTime() > 0 ? std::max(0.0, decoder.FirstVideoTime() / 1e7 - entry.startSeconds) : 0.0;
    const int expected = entry.endSeconds - entry.startSeconds;
    // A title more than a second short is counted and reported but kept: for a range of 0 to 600,
    // 590 s made with a 2 s late start gives 592, below 599.
    if (expected > 0 && made + lateStart < expected - 1.0) {
        ++shortTitles_;
        user_.ShowMessage(FormatText(text::kSourceEndedEarly, entry.path.c_str(), made, double(expected)));
    }
    return true;
}

}  // namespace lumivale
