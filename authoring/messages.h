#pragma once
// The user's words for what the libraries report: a failure code and what it
// names become the message, in the user's language. The libraries below
// return codes; the front ends show these texts.

#include <string>

#include "dvdvideo/dvd_error.h"
#include "media/media_problem.h"
#include "slideshow/slide_show_project.h"
#include "subtitle/subtitle_track.h"

namespace lumivale {

// Why writing a DVD's files failed.
std::string DvdErrorText(const CDvdError& error);

// Why a media file could not be opened (empty when nothing went wrong).
std::string MediaProblemText(const CMediaProblem& problem);

// Why a subtitle file was refused (empty when it was not).
std::string SubtitleProblemText(const CSubTitleTrack& track);

// Why a slide-show project was not read or written (empty when it was).
std::string ProjectProblemText(const CProjectProblem& problem);
// The warning of a project read whole but missing photo sections ("" when
// none is missing).
std::string ProjectPhotosMissingText(const CProjectProblem& problem);

}  // namespace lumivale
