#pragma once
// The two lists of one slide show as the slide-show window keeps them: photo
// rows whose column texts are the slide's settings, and background-music rows.
// Builds, project files and the command line all work from this model.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivale {

class CPhotoSlideSource;

// Photo list columns.
enum PhotoColumn : int {
    kColName = 0,
    kColShowTime = 1,
    kColTransitionTime = 2,
    kColTransitionType = 3,
    kColPanZoomType = 4,
    kColNarration = 5,
    kColPath = 6,
    kPhotoColumns = 7,
};

// Music list columns.
enum MusicColumn : int {
    kColMusicName = 0,
    kColMusicDuration = 1,
    kColMusicPath = 2,
    kMusicColumns = 3,
};

// "NONE" in the narration column: the slide has no narration.
inline constexpr const char* kNoNarration = "NONE";

// Times above this many seconds per phase are taken as this many, so that a
// damaged project cannot overflow the frame and millisecond counts.
inline constexpr int kMaxPhaseSeconds = 36000;

// Decimal text to integer the way the window reads its columns: leading
// blanks, a sign and digits, stopping at anything else ("3.5" is 3); text
// that is not a number is 0. Values beyond the int range saturate.
int ParseDecimal(const std::string& text);

// "hh:mm:ss" of a count of seconds (negative counts as 0).
std::string FormatDuration(int seconds);

// The name and extension of a path (what follows the last '/').
std::string FileNameOf(const std::string& path);

class CSlideShowList {
public:
    using PhotoRow = std::array<std::string, kPhotoColumns>;
    using MusicRow = std::array<std::string, kMusicColumns>;

    // Appends a photo row with the default settings: "5", "2", "999", "999",
    // "NONE". False when the list already holds the most slides a show has.
    bool AddPhoto(const std::string& path);
    // Appends a music row of the given length; false when the list is full.
    bool AddMusic(const std::string& path, double seconds);
    // Appends a music row, its length probed from the file (0 when it has no
    // sound the decoder can read).
    bool AddMusicFile(const std::string& path);

    bool RemovePhoto(size_t row);
    bool RemoveMusic(size_t row);
    void RemoveAllPhotos() { photos_.clear(); }
    // Moves the given rows, in list order, to stand before row `before` (a
    // row of the list as it was; PhotoCount() for the end). Rows outside the
    // list are ignored. Returns the new index of the first moved row.
    size_t MovePhotos(std::vector<size_t> rows, size_t before);
    void RemoveAllMusic() { music_.clear(); }

    // A row's settings; false for a row outside the list.
    bool SetShowTime(size_t row, int seconds);
    bool SetTransitionTime(size_t row, int seconds);
    bool SetTransitionType(size_t row, int32_t id);
    bool SetPanZoomType(size_t row, int32_t id);
    // An empty path or "NONE" removes the narration.
    bool SetNarration(size_t row, const std::string& path);
    // Raises the row's show time to a narration of `seconds` when it is
    // longer (whole seconds, truncated): a slide lasts as long as its words.
    bool FitShowTimeToNarration(size_t row, double seconds);
    // Replaces one column's text as it is (project loading keeps the texts
    // read from the file).
    bool SetPhotoText(size_t row, int column, const std::string& text);

    size_t PhotoCount() const { return photos_.size(); }
    size_t MusicCount() const { return music_.size(); }
    const PhotoRow& Photo(size_t row) const { return photos_[row]; }
    const MusicRow& Music(size_t row) const { return music_[row]; }
    const std::string& PhotoText(size_t row, int column) const { return photos_[row][static_cast<size_t>(column)]; }

    // A row's values as the build uses them (times clamped to 0..kMaxPhaseSeconds).
    int ShowSeconds(size_t row) const;
    int TransitionSeconds(size_t row) const;
    int32_t TransitionType(size_t row) const { return ParseDecimal(PhotoText(row, kColTransitionType)); }
    int32_t PanZoomType(size_t row) const { return ParseDecimal(PhotoText(row, kColPanZoomType)); }
    bool HasNarration(size_t row) const { return PhotoText(row, kColNarration) != kNoNarration; }

    // Sum over the rows of show time plus transition time.
    int TotalSeconds() const;
    // Sum of the music rows' lengths as their duration texts give them.
    int MusicSeconds() const;

    // "Total %d photos, total time: %s".
    std::string TotalStatusText() const;
    // "Current Photo: ..." for the selected row (-1 or a row outside the list: none).
    std::string CurrentPhotoText(long selected) const;

    // Spreads the music's length over the rows without narration, carrying
    // the rounding so that the show lasts as long as the music. True when the
    // show times were changed; `message` then holds the text to show.
    bool AutoSyncWithMusic(std::string* message = nullptr);

    // Fills a source that has been Setup: the rows in order (times x 1000,
    // ids from the texts, the narration unless "NONE"), then every music
    // row, then the sound time line.
    void FillSource(CPhotoSlideSource& source) const;

private:
    std::vector<PhotoRow> photos_;
    std::vector<MusicRow> music_;
};

}  // namespace lumivale
