#pragma once
// The user's words for what the DVD writers report: a failure code and what
// it names become the message, in the user's language.

#include <string>

#include "dvdvideo/dvd_error.h"

namespace lumivale {

std::string DvdErrorText(const CDvdError& error);

}  // namespace lumivale
