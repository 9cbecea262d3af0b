#pragma once
// The video-to-DVD job from "Create DVD" to the finished folder: the folder
// checks, the removal of the title sets being replaced, the bit-rate budget
// over all sources, and one build per source through the DVD writer.

#include <functional>
#include <string>
#include <vector>

#include "authoring/video_job.h"
#include "core/dvd_params.h"
#include "authoring/dvd_staging.h"

namespace lumivale {

class CProgress;

// What a front end answers and shows during a build.
class CVideoBuildUser {
public:
    virtual ~CVideoBuildUser() = default;
    // "A DVD Video already exists under ... Do you want to replace it?"
    virtual bool AskReplace(const std::string& question) = 0;
    // A refusal or failure for the user to read.
    virtual void ShowMessage(const std::string& text) = 0;
    // The folder's file system cannot hold the new DVD beside the earlier
    // one: true when the user chooses to remove the earlier DVD first.
    virtual bool AskRemoveEarlier(const std::string& question) {
        ShowMessage(question);
        return false;
    }
};

// The checks before titles startTitle..startTitle + count - 1 are built into
// dvdFolder: the VIDEO_TS/AUDIO_TS folders made, the folder taken for this
// build (another build writing there is refused, "busy", before anything is
// touched), the titles of `budget` (its bit rate derived) fitting its disc,
// the user asked before an existing DVD is replaced, room for what they take
// beside the earlier DVD, and the build's own VIDEO_TS made
// beside the earlier one (`staging`), which the build writes into and
// FinishDvdBuild swaps in. False (after telling the user why, unless the
// user declined) when the build must not start. `videoTs` receives the
// folder to write into.
// With `onlyTheseTitles` the user is asked only when a title set being
// written already exists (a camcorder scene added to the DVD being made).
bool CheckDvdFolder(const std::string& dvdFolder, int startTitle, int count, const CDVDParams& budget,
                    CVideoBuildUser& user, std::string& videoTs, CDvdStaging& staging,
                    bool onlyTheseTitles = false);

// The end of a build begun by CheckDvdFolder: a finished one (`made`) takes
// the earlier DVD's place; otherwise its files go and the user is told the
// earlier DVD is unchanged. True when the new DVD is in place.
// Below this video bit rate the titles do not fit their disc: a build is
// refused rather than coded at the coarsest quality.
inline constexpr double kMinVideoBitRate = 300000.0;

bool FinishDvdBuild(CDvdStaging& staging, bool made, CVideoBuildUser& user);

// Title sets are found one after another: true when title sets 1 to
// startTitle - 1 exist in dvdFolder/VIDEO_TS, else false after telling the
// user which one is missing.
bool EarlierTitlesExist(const std::string& dvdFolder, int startTitle, CVideoBuildUser& user);

// Opens a source to fill its list entry (length, audio kind, picture size).
// A slide-show project (".qxs") gives its show's length and is marked as a
// slide show. False with a message naming the file when it cannot be opened.
bool ProbeJobEntry(const std::string& path, JobEntry& entry, std::string& message);

// A DVD-Video folder (the disc's folder, its VIDEO_TS, or VIDEO_TS.IFO) as a
// source stands for its titles: every one, or only title `title` when it is
// above 0. `sources` receives one path per title (its title set's IFO). A
// path that is no DVD folder stands for itself. False, with a message for
// the user, when the folder gives no title or not the one asked for.
bool ResolveDvdSource(const std::string& path, int title, std::vector<std::string>& sources, std::string& message);

// A range must start inside its source: false, with the message, when it
// starts at or after the source's end (a source of unknown length passes).
bool RangeStartsInside(const JobEntry& entry, int startSeconds, std::string& message);

// Whether a subtitle file can be read and drawn for a build of the standard
// (the build leaves out a track it cannot open without a word, so a front end
// checks first and tells the user why). False with `message` saying why.
bool SubtitleUsable(const std::string& path, bool ntsc, std::string& message);

class CVideoBuild {
public:
    CVideoBuild(CDVDParams params, CVideoBuildUser& user, CProgress* progress);

    // Builds every entry of the job into dvdFolder/VIDEO_TS as title sets
    // startTitle, startTitle + 1, ... Returns true only when every title was
    // written; after a failure or a cancel the folder is as it was.
    bool Run(const CVideoJob& job, const std::string& dvdFolder, int startTitle);

    // Warnings of the multiplexer over all titles ("Error 1173!" and others).
    int MultiplexerWarnings() const { return warnings_; }
    // Titles whose source ended more than a second before its length.
    int ShortTitles() const { return shortTitles_; }
    const CDVDParams& Params() const { return params_; }

private:
    bool BuildAll(const CVideoJob& job, const std::string& videoTs, int startTitle);
    bool BuildEntry(const JobEntry& entry, int titleIndex, CProgress& progress);
    bool BuildSlideShowEntry(const JobEntry& entry, int titleIndex, CProgress& progress);

    CDVDParams params_;
    CVideoBuildUser& user_;
    CProgress* progress_;
    int warnings_ = 0;
    int shortTitles_ = 0;
};

}  // namespace lumivale
