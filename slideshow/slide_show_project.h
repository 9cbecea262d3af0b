#pragma once
// Slide-show project files (".qxs"): the photo list with each slide's settings
// and the background music, as a sectioned key=value text file:
//
//   [General]  ID=QXPhotoShow, PhotoCount, MusicCount
//   [PhotoN]   Path, WavePath ("NONE": no narration), ShowingTime,
//              TransitionTime, KenBurns, TransitionType (effect names)
//   [MusicN]   Path
//
// Counts are kept within what a show can hold; within that, PhotoCount gives
// the slides: a photo without its section is a slide with no picture (black)
// of the default times, as other programs writing the format expect, and is
// counted so that the front ends can warn. Missing keys take their defaults.

#include <string>

namespace lumivale {

class CPhotoSlideSource;
class CProgress;
class CSlideShowList;

inline constexpr const char* kProjectId = "QXPhotoShow";

// Why a project was not read or written, and the file or path it names; the
// front end words it (authoring/messages.h).
struct CProjectProblem {
    enum class ECode { kNone, kCannotOpen, kNotProject, kPathHasLineBreak, kCannotWrite };
    ECode code = ECode::kNone;
    std::string what;
    // Not a failure: the photos PhotoCount names that have no section of
    // their own (each becomes a black slide of the default times), and the
    // count itself.
    int missingPhotos = 0;
    int countedPhotos = 0;

    explicit operator bool() const { return code != ECode::kNone; }
};

class CSlideShowProject {
public:
    // True for a path ending in ".qxs" (any case).
    static bool IsProjectPath(const std::string& path);

    // Writes the lists to `file` in one piece (a temporary file in the same
    // folder replaces it), so a failed save leaves the old project whole.
    // False with `problem` set when a path cannot be stored or the file cannot
    // be written.
    static bool Save(const std::string& file, const CSlideShowList& list, CProjectProblem& problem);

    // Replaces the lists with the project's. A file that cannot be read or
    // whose ID is not "QXPhotoShow" is not loaded (false, lists unchanged).
    // Music lengths are probed from the files. `progress` may be null.
    static bool Load(const std::string& file, CSlideShowList& list, CProgress* progress, CProjectProblem& problem);

    // The show's length in whole seconds (sum of showing and transition
    // times), or false when the file is refused as in Load.
    static bool ProbeLength(const std::string& file, int& seconds, CProjectProblem& problem);

    // Fills a source that has been Setup from the project, as the window
    // does from its lists. False when the file is refused.
    static bool BuildSource(const std::string& file, CPhotoSlideSource& source, CProjectProblem& problem);

    // The file's text for the lists (what Save writes), or false with
    // `problem` when a path holds a line break.
    static bool Format(const CSlideShowList& list, std::string& out, CProjectProblem& problem);
};

}  // namespace lumivale
