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
    const std::string state = StateFolder();
    InitDiagLog(state, state + "/dvdlog.txt");
    const SystemFacts facts = GatherSystemFacts(dvdFolder_);
    WriteSystemReport(facts, LUMIVALE_VERSION);
    return true;
}

}  // namespace lumivale
