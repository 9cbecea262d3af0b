#include "app/shell/lumi_app.h"

#include <clocale>
#include <cstdlib>

#include "app/shell/system_report.h"
#include "core/diag_log.h"
#include "platform/xdg_paths.h"

#ifndef LUMIVALE_VERSION
#define LUMIVALE_VERSION "0"
#endif

namespace lumivale {

namespace {
std::string LocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}
}  // namespace

CLumiApp::CLumiApp()
    : language_(ConfigFolder(), LanguageFolders()),
      settings_(ConfigFolder() + "/Lumivale.ini"),
      dvdFolder_(DefaultDvdFolder()) {}

bool CLumiApp::Start() {
    MakeFolders(ConfigFolder());
    language_.SetUp(LocaleName());
    settings_.Load();
    dvdFolder_ = settings_.LoadDvdFolder(dvdFolder_);
    choices_ = settings_.LoadDvdChoices();
    const std::string state = StateFolder();
    InitDiagLog(state, state + "/dvdlog.txt");
    const SystemFacts facts = GatherSystemFacts(dvdFolder_);
    WriteSystemReport(facts, LUMIVALE_VERSION);
    return true;
}

bool CLumiApp::CreateDvdFolder() const {
    return MakeFolders(dvdFolder_ + "/VIDEO_TS") && MakeFolders(dvdFolder_ + "/AUDIO_TS");
}

void CLumiApp::SetDvdFolder(const std::string& folder) {
    dvdFolder_ = folder;
    settings_.SaveDvdFolder(folder);
}

void CLumiApp::SetChoices(const DvdChoices& choices) {
    choices_ = choices;
    NormalizeDvdChoices(choices_);
    settings_.SaveDvdChoices(choices_);
}

}  // namespace lumivale
