/*
 * Turns the failure records of the DVD writer, the media decoder, the subtitle reader and the
 * slide-show project into message text. Each code picks a text id, and the file or detail the
 * record names is either formatted into that text or appended in parentheses. A code meaning no
 * failure gives an empty string, so callers can test the result for emptiness before showing it.
 */
#include "authoring/messages.h"

#include "core/ui_text.h"

namespace lumivale {

std::string DvdErrorText(const CDvdError& e) {
    std::string text;
    switch (e.code) {
        // kNone returns at once, so no reason is ever appended to an empty text.
        case EDvdError::kNone: return {};
        case EDvdError::kCannotCreate: text = FormatText(text::kDvdCannotCreate, e.detail); break;
        case EDvdError::kCannotWrite: text = FormatText(text::kDvdCannotWrite, e.detail); break;
        case EDvdError::kTitleSetRange: text = FormatText(text::kDvdTitleSetRange, e.detail); break;
        case EDvdError::kVideoOpenFailed: text = GetText(text::kDvdVideoOpenFailed); break;
        case EDvdError::kAudioOpenFailed: text = GetText(text::kDvdAudioOpenFailed); break;
        case EDvdError::kPadding: text = GetText(text::kDvdErrorPadding); break;
        case EDvdError::kCancelled: text = GetText(text::kDvdCancelled); break;
        case EDvdError::kNoVideo: text = GetText(text::kDvdNoVideo); break;
        case EDvdError::kTooManyVobus: text = GetText(text::kDvdTooManyVobus); break;
        case EDvdError::kNoTitleSet: text = FormatText(text::kDvdNoTitleSet, e.detail); break;
        case EDvdError::kDamagedTitleSet: text = FormatText(text::kDvdDamagedTitleSet, e.detail); break;
    }
    // The reason follows any code's text in parentheses, whether the detail was formatted into the
    // text or not.
    if (!e.reason.empty()) text += " (" + e.reason + ")";
    return text;
}

std::string MediaProblemText(const CMediaProblem& p) {
    int id = 0;
    switch (p.code) {
        case EMediaProblem::kNone: return {};
        case EMediaProblem::kUnableToOpenVideo: id = text::kUnableToOpenVideo; break;
        case EMediaProblem::kUnableToOpenAudio: id = text::kUnableToOpenAudio; break;
        case EMediaProblem::kUnsupportedVideo: id = text::kUnsupportedVideo; break;
        case EMediaProblem::kUnsupportedAudio: id = text::kUnsupportedAudio; break;
        case EMediaProblem::kPhotoTooBig: id = text::kPhotoTooBig; break;
        // kNotAFile returns its own formatted text, so its detail is not appended a second time
        // below.
        case EMediaProblem::kNotAFile: return FormatText(text::kNotARegularFile, p.detail);
    }
    std::string text = GetText(id);
    // For the other codes the detail is added only when present, giving the plain text when the
    // decoder named nothing.
    if (!p.detail.empty()) text += " (" + p.detail + ")";
    return text;
}

std::string SubtitleProblemText(const CSubTitleTrack& track) {
    switch (track.Problem()) {
        case CSubTitleTrack::EProblem::kNone: return {};
        case CSubTitleTrack::EProblem::kUnreadable: return FormatText(text::kSubtitleUnreadable, track.ProblemFile());
        case CSubTitleTrack::EProblem::kNoFont: return FormatText(text::kSubtitleNoFont, track.ProblemFile());
    }
    // Reached only for a problem value the switch does not name, which gives no message.
    return {};
}

std::string ProjectPhotosMissingText(const CProjectProblem& p) {
    // No missing photos means no warning, whatever the counted total.
    if (p.missingPhotos == 0) return {};
    // The project name goes in as a C string, followed by the counted and the missing numbers: a
    // project naming 20 photos with 3 missing is formatted with 20 and 3.
    return FormatText(text::kProjectPhotosMissing, p.what.c_str(), p.countedPhotos, p.missingPhotos);
}

std::string ProjectProblemText(const CProjectProblem& p) {
    switch (p.code) {
        case CProjectProblem::ECode::kNone: return {};
        case CProjectProblem::ECode::kCannotOpen: return FormatText(text::kCannotOpenProject, p.what);
        case CProjectProblem::ECode::kNotProject: return FormatText(text::kNotSlideShowProject, p.what);
        case CProjectProblem::ECode::kPathHasLineBreak: return FormatText(text::kPathHasLineBreak, p.what);
        case CProjectProblem::ECode::kCannotWrite: return FormatText(text::kCannotWriteProject, p.what);
    }
    // Reached only for a code the switch does not name, which gives no message.
    return {};
}

}  // namespace lumivale
