#pragma once
// The list of sources of one video-to-DVD job: what the user added, the range
// of each to encode, the subtitle files, and the job's total time.

#include <string>
#include <vector>

namespace lumivale {

inline constexpr int kMaxJobEntries = 50;

// The audio column: "AC3", "PCM" or "No Audio".
enum class JobAudio { Ac3, Pcm, None };

struct JobEntry {
    std::string path;
    int durationSeconds = 0;
    JobAudio audio = JobAudio::None;
    int startSeconds = 0;
    int endSeconds = 0;   // initially the duration
    int width = 0;
    int height = 0;
    std::string subtitle; // a subtitle file for this source, may be empty
    bool slideShow = false; // a slide-show project (".qxs"), built from its photos
    std::string menuName;   // the title's name in the menu; empty: the file name without extension
};

class CVideoJob {
public:
    // Adds an entry (range 0..duration); false when the list is full.
    bool Add(JobEntry entry);
    bool Remove(size_t index);
    // Sets the range of an entry; the end is kept within the duration.
    bool SetRange(size_t index, int startSeconds, int endSeconds);
    // Gives an entry its subtitle file (empty: none).
    bool SetSubtitle(size_t index, const std::string& path);
    // Gives an entry its name in the title menu (empty: its file name).
    bool SetMenuName(size_t index, const std::string& name);

    const std::vector<JobEntry>& Entries() const { return entries_; }
    // Sum of end - start over the entries, a negative range counting 0.
    int TotalSeconds() const;

private:
    std::vector<JobEntry> entries_;
};

// "HH:MM:SS" of a count of seconds, as the list shows it.
std::string FormatHms(int seconds);

// The video files in a folder dropped on the video task, folders within it
// included, in name order: the kinds a camera or a download gives (".avi",
// ".wmv", ".asf", ".mov", ".rmvb", ".mpg", ".mpeg", and today's ".mp4",
// ".m4v", ".mkv", ".webm", ".mts", ".m2ts", ".ts", ".dv", ".vob"), matched
// without regard to case.
std::vector<std::string> FindMediaInFolder(const std::string& folder);
// The column text of an audio kind.
const char* JobAudioText(JobAudio audio);

}  // namespace lumivale
