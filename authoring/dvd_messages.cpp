/*
 * Maps each CDvdError code to its message in the user's language and, if the error has a reason,
 * appends it in parentheses. The five codes for creating, writing, the title-set range, a missing
 * title set and a damaged title set put the error's detail into their message; the other codes
 * ignore the detail.
 */
#include "authoring/dvd_messages.h"

#include "core/ui_text.h"

namespace lumivale {

std::string DvdErrorText(const CDvdError& e) {
    std::string text;
    switch (e.code) {
        // No error gives an empty text, even when the error has a reason set.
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
    if (!e.reason.empty()) text += " (" + e.reason + ")";
    return text;
}

}  // namespace lumivale
