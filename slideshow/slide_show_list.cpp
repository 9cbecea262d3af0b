/*
 * Keeps the photo and music lists as rows of column texts and reads them back as numbers only when
 * asked, through ParseDecimal and, for times, a clamp to 0..kMaxPhaseSeconds. Every photo edit
 * goes through SetPhotoText, which checks the row and column. The totals, the status texts and
 * AutoSyncWithMusic all read those texts. FillSource hands the rows to a CPhotoSlideSource in list
 * order, then the music, and only then builds its sound time line.
 */
#include "slideshow/slide_show_list.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/ui_text.h"
#include "media/media_decoder.h"
#include "slideshow/image_fx.h"
#include "slideshow/photo_slide_source.h"

namespace lumivale {

// Digits accumulate in a long long so that overflow can be seen before it happens; for example "
// +42x" gives 42, while "" or "-" gives 0.
int ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            // One past INT_MAX negates to exactly INT_MIN, so "-99999999999" gives INT_MIN and
            // "99999999999" is clamped to INT_MAX below.
            value = static_cast<long long>(INT_MAX) + 1;  // saturates below
            break;
        }
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string FormatDuration(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // Hours are not capped, so 3725 gives "01:02:05" and 360000 gives "100:00:00".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

int ClampPhase(int seconds) { return seconds < 0 ? 0 : seconds > kMaxPhaseSeconds ? kMaxPhaseSeconds : seconds; }

// Two decimal digits at text[pos], pos + 1 (a missing or non-digit character counts 0).
int TwoDigits(const std::string& text, size_t pos) {
    int value = 0;
    for (size_t i = pos; i < pos + 2; ++i) {
        const char c = i < text.size() ? text[i] : '0';
        value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return value;
}

std::string EffectName(const char* name) { return name ? name : GetText(text::kEffectNone); }

}  // namespace

bool CSlideShowList::AddPhoto(const std::string& path) {
    if (photos_.size() >= static_cast<size_t>(kMaxSlides)) return false;
    // The values follow the PhotoColumn order: name, show time, transition time, transition type,
    // pan-zoom type, narration, path.
    photos_.push_back({FileNameOf(path), "5", "2", "999", "999", kNoNarration, path});
    return true;
}

bool CSlideShowList::AddMusic(const std::string& path, double seconds) {
    if (music_.size() >= static_cast<size_t>(kMaxMusicFiles)) return false;
    // A NaN fails both comparisons, so it counts as 0, like a zero, negative or too large length,
    // and gives "00:00:00".
    const int whole = seconds > 0 && seconds < INT_MAX ? static_cast<int>(seconds) : 0;
    music_.push_back({FileNameOf(path), FormatDuration(whole), path});
    return true;
}

bool CSlideShowList::AddMusicFile(const std::string& path) {
    return AddMusic(path, CMediaDecoder::ProbeAudioLength(path));
}

bool CSlideShowList::RemovePhoto(size_t row) {
    if (row >= photos_.size()) return false;
    photos_.erase(photos_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

bool CSlideShowList::RemoveMusic(size_t row) {
    if (row >= music_.size()) return false;
    music_.erase(music_.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

// For example, rows A B C D E with rows {3, 1} and before 4 give A C B D E, and the function
// returns 2.
size_t CSlideShowList::MovePhotos(std::vector<size_t> rows, size_t before) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty() && rows.back() >= photos_.size()) rows.pop_back();
    if (before > photos_.size()) before = photos_.size();
    std::vector<PhotoRow> moved, rest;
    size_t target = 0;  // where `before` lands among the rows that stay
    for (size_t i = 0, k = 0; i < photos_.size(); ++i) {
        // The index is taken when the walk reaches `before`, so it counts only the kept rows that
        // stand ahead of it.
        if (i == before) target = rest.size();
        if (k < rows.size() && rows[k] == i) {
            moved.push_back(std::move(photos_[i]));
            ++k;
        } else {
            rest.push_back(std::move(photos_[i]));
        }
    }
    // The loop never reaches i == size, so a move to the end is set here.
    if (before == photos_.size()) target = rest.size();
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(target), std::make_move_iterator(moved.begin()),
                std::make_move_iterator(moved.end()));
    photos_ = std::move(rest);
    return target;
}

bool CSlideShowList::SetPhotoText(size_t row, int column, const std::string& text) {
    if (row >= photos_.size() || column < 0 || column >= kPhotoColumns) return false;
    photos_[row][static_cast<size_t>(column)] = text;
    return true;
}

bool CSlideShowList::SetShowTime(size_t row, int seconds) {
    return SetPhotoText(row, kColShowTime, std::to_string(seconds));
}

bool CSlideShowList::SetTransitionTime(size_t row, int seconds) {
    return SetPhotoText(row, kColTransitionTime, std::to_string(seconds));
}

bool CSlideShowList::SetTransitionType(size_t row, int32_t id) {
    return SetPhotoText(row, kColTransitionType, std::to_string(id));
}

bool CSlideShowList::SetPanZoomType(size_t row, int32_t id) {
    return SetPhotoText(row, kColPanZoomType, std::to_string(id));
}

bool CSlideShowList::SetNarration(size_t row, const std::string& path) {
    return SetPhotoText(row, kColNarration, path.empty() ? std::string(kNoNarration) : path);
}

bool CSlideShowList::FitShowTimeToNarration(size_t row, double seconds) {
    if (row >= photos_.size()) return false;
    // The negated test also rejects a NaN.
    if (!(seconds > 0)) return false;
    // Clamping before the cast keeps a very long length from overflowing the int conversion.
    const int whole = seconds >= kMaxPhaseSeconds ? kMaxPhaseSeconds : static_cast<int>(seconds);
    // The show time is only ever raised, never shortened.
    if (whole <= ShowSeconds(row)) return false;
    return SetShowTime(row, whole);
}

int CSlideShowList::ShowSeconds(size_t row) const { return ClampPhase(ParseDecimal(PhotoText(row, kColShowTime))); }

int CSlideShowList::TransitionSeconds(size_t row) const {
    return ClampPhase(ParseDecimal(PhotoText(row, kColTransitionTime)));
}

int CSlideShowList::TotalSeconds() const {
    int total = 0;
    for (size_t i = 0; i < photos_.size(); ++i) total += ShowSeconds(i) + TransitionSeconds(i);
    return total;
}

int CSlideShowList::MusicSeconds() const {
    long long total = 0;
    for (const auto& row : music_) {
        const std::string& d = row[kColMusicDuration];
        // The duration texts have the hh:mm:ss layout that FormatDuration writes, with the fields
        // at offsets 0, 3 and 6.
        total += TwoDigits(d, 0) * 3600LL + TwoDigits(d, 3) * 60LL + TwoDigits(d, 6);
    }
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

std::string CSlideShowList::TotalStatusText() const {
    return FormatText(text::kSlideShowTotal, static_cast<int>(photos_.size()), FormatDuration(TotalSeconds()).c_str());
}

std::string CSlideShowList::CurrentPhotoText(long selected) const {
    if (selected < 0 || static_cast<size_t>(selected) >= photos_.size()) return GetText(text::kCurrentPhotoNone);
    const size_t row = static_cast<size_t>(selected);
    const std::string panZoom = EffectName(PanZoomName(PanZoomType(row)));
    const std::string transition = EffectName(TransitionName(TransitionType(row)));
    const std::string narration = GetText(HasNarration(row) ? text::kYes : text::kNo);
    return FormatText(text::kCurrentPhoto, PhotoText(row, kColShowTime).c_str(), panZoom.c_str(), transition.c_str(),
                      PhotoText(row, kColTransitionTime).c_str(), narration.c_str());
}

bool CSlideShowList::AutoSyncWithMusic(std::string* message) {
    long long m = MusicSeconds();
    if (m == 0 || photos_.empty()) return false;
    int freeRows = 0;
    for (size_t i = 0; i < photos_.size(); ++i) {
        if (HasNarration(i)) {
            // Narrated rows keep their own show time, so their whole length comes out of the music
            // time; the other rows give up only their transition time.
            m -= ShowSeconds(i) + TransitionSeconds(i);
        } else {
            m -= TransitionSeconds(i);
            ++freeRows;
        }
    }
    if (freeRows == 0 || m <= 0) return false;
    const double share = static_cast<double>(m) / freeRows;
    // Below one second per free row, the rounded show times could come out as 0.
    if (share < 1.0) return false;
    double carried = 0;
    int k = 1;
    for (size_t i = 0; i < photos_.size(); ++i) {
        if (HasNarration(i)) continue;
        // The rounding is carried from row to row, so the sum stays equal to m; for example, m =
        // 55 over 3 free rows (share 18.33) gives 18, 19 and 18.
        const int show = static_cast<int>(std::trunc(k * share - carried + 0.5));
        SetShowTime(i, show);
        carried += show;
        ++k;
    }
    if (message) *message = GetText(text::kSyncedWithMusic);
    return true;
}

void CSlideShowList::FillSource(CPhotoSlideSource& source) const {
    for (size_t i = 0; i < photos_.size(); ++i) {
        source.AddPhoto(PhotoText(i, kColPath), ShowSeconds(i) * 1000, TransitionSeconds(i) * 1000,
                        TransitionType(i), PanZoomType(i));
        // Narration is tied to the row index, so it stays matched to its photo.
        if (HasNarration(i)) source.AddNarration(PhotoText(i, kColNarration), static_cast<int>(i));
    }
    for (const auto& row : music_) source.AddMusic(row[kColMusicPath]);
    // This is called after all music has been added, so the time line covers every track.
    source.BuildAudioTimeline();
}

}  // namespace lumivale
