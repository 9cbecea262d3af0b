#pragma once
// What the authoring commands (`lumivale video`, `lumivale slideshow`) share:
// the DVD options (--tv, --resolution, --aspect, --disc-size, --audio, the
// sync corrections, --start-title, --matrix, --yes), the build record made
// from them, and the answers the build asks of the user.

#include <functional>
#include <string>

#include "authoring/dvd_choices.h"
#include "authoring/video_build.h"
#include "core/dvd_params.h"

namespace CLI {
class App;
}

namespace lumivale::cli {

// The DVD settings as options, and whether an existing DVD may be replaced
// without asking.
struct DvdOptions : DvdChoices {
    bool yes = false;
    bool removeEarlierFirst = false;
};

// Registers the options on a command; `startTitleHelp` describes what the
// starting number applies to. A sound language not given becomes the
// program's (see SetProgramLanguage) once the command line is read.
void AddDvdOptions(CLI::App& cmd, DvdOptions& o, const std::string& startTitleHelp);
// What gives the program's language as an ISO 639 code ("de", "en"), asked
// after the command line is read (its --language may change it).
void SetProgramLanguage(std::function<std::string()> code);


// The questions of a build answered from the command line: an existing DVD
// is replaced only with --yes, and removed before the new one is made (when
// the disk cannot hold both) only with --remove-earlier-first; messages go
// to stderr.
class CCliBuildUser : public CVideoBuildUser {
public:
    explicit CCliBuildUser(bool yes, bool removeEarlierFirst = false)
        : yes_(yes), removeEarlierFirst_(removeEarlierFirst) {}
    explicit CCliBuildUser(const DvdOptions& o) : CCliBuildUser(o.yes, o.removeEarlierFirst) {}
    bool AskReplace(const std::string& question) override;
    bool AskRemoveEarlier(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

private:
    bool yes_;
    bool removeEarlierFirst_;
};

}  // namespace lumivale::cli
