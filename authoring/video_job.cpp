/*
 * Keeps the job's sources as a vector of JobEntry, with edits by index that return false for an
 * index past the end and leave the list unchanged. Add and SetRange decide each entry's range,
 * TotalSeconds sums those ranges, and the remaining functions supply the list's display text and
 * the media files of a dropped folder.
 */
#include "authoring/video_job.h"

#include <cstdio>
#include <utility>

#include "authoring/folder_search.h"

namespace lumivale {

bool CVideoJob::Add(JobEntry entry) {
    if (entries_.size() >= static_cast<size_t>(kMaxJobEntries)) return false;
    // Any range the caller set is overwritten, so a new entry always starts out covering its whole
    // source.
    entry.startSeconds = 0;
    entry.endSeconds = entry.durationSeconds;
    entries_.push_back(std::move(entry));
    return true;
}

bool CVideoJob::Remove(size_t index) {
    if (index >= entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CVideoJob::SetRange(size_t index, int startSeconds, int endSeconds) {
    if (index >= entries_.size()) return false;
    JobEntry& e = entries_[index];
    // Start is not checked against end, so start 80 with end 30 is kept; TotalSeconds then counts
    // that entry as nothing.
    e.startSeconds = startSeconds < 0 ? 0 : startSeconds;
    // A negative end or one past the duration falls back to the duration: with duration 90, an end
    // of 120 becomes 90.
    e.endSeconds = (endSeconds < 0 || endSeconds > e.durationSeconds) ? e.durationSeconds : endSeconds;
    return true;
}

bool CVideoJob::SetSubtitle(size_t index, const std::string& path) {
    if (index >= entries_.size()) return false;
    entries_[index].subtitle = path;
    return true;
}

bool CVideoJob::SetMenuName(size_t index, const std::string& name) {
    if (index >= entries_.size()) return false;
    entries_[index].menuName = name;
    return true;
}

int CVideoJob::TotalSeconds() const {
    int total = 0;
    for (const auto& e : entries_)
        if (e.endSeconds > e.startSeconds) total += e.endSeconds - e.startSeconds;
    return total;
}

std::string FormatHms(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // 3725 gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "01:02:05"; hours are not wrapped,
    // so 360000 shows "100:00:00".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

const char* JobAudioText(JobAudio audio) {
    switch (audio) {
    case JobAudio::Ac3: return "AC3";
    case JobAudio::Pcm: return "PCM";
    // JobAudio::None and any value outside the enum both show as "No Audio".
    default: return "No Audio";
    }
}

std::vector<std::string> FindMediaInFolder(const std::string& folder) {
    return FindFilesInFolder(folder, {".avi", ".wmv", ".asf", ".mov", ".rmvb", ".mpg", ".mpeg", ".mp4", ".m4v", ".mkv",
                                      ".webm", ".mts", ".m2ts", ".ts", ".dv", ".vob"});
}

}  // namespace lumivale
