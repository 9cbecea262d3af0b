#pragma once
// The application shell: what runs between the start of the process and the
// first window or command: language, remembered folders, diagnostic log,
// platform checks and the system report.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/language.h"
#include "app/shell/settings.h"
#include "app/shell/system_report.h"
#include "core/dvd_params.h"

namespace lumivale {

class CLumiApp {
public:
    CLumiApp();

    // Returns false when the platform cannot run the system (the reason is
    // in Refusal()).
    bool Start();
    const std::string& Refusal() const { return refusal_; }
    // True when no language was chosen yet and the locale named none of the
    // installed ones: the desktop program then asks with its language window.
    bool LanguageNeedsChoice() const { return languageNeedsChoice_; }
    // Finds the DVD recorders this user can open (at most 8 names go into the
    // system report). Returns the start-up notice for drives that are there
    // but cannot be opened (the usual cause on Linux: the user is not in the
    // group owning the device), or an empty text.
    std::string FindRecorders();
    const std::vector<std::string>& Recorders() const { return recorders_; }

    CLanguage& Language() { return language_; }
    CSettings& Settings() { return settings_; }
    CDVDParams& Params() { return params_; }
    const std::string& DvdFolder() const { return dvdFolder_; }
    // Creates the DVD video folder with its VIDEO_TS and AUDIO_TS folders (the
    // desktop program does at start, so that "Change" opens somewhere real).
    bool CreateDvdFolder() const;
    // Takes a new DVD video folder (the main window's "Change") and keeps it.
    void SetDvdFolder(const std::string& folder);
    // The DVD settings in force; a change is kept in the settings file.
    const DvdChoices& Choices() const { return choices_; }
    void SetChoices(const DvdChoices& choices);

private:
    CLanguage language_;
    CSettings settings_;
    CDVDParams params_;
    std::string dvdFolder_;
    DvdChoices choices_;
    std::string refusal_;
    bool languageNeedsChoice_ = false;
    std::vector<std::string> recorders_;
    SystemFacts facts_;  // what Start learnt of the system, for the report
};

}  // namespace lumivale
