/*
 * Runs the start-up shell and keeps what it learnt. Start goes in a fixed order: heap policy,
 * configuration folder, language, settings, DVD folder and choices, diagnostic log, then system
 * facts and the report. FindRecorders scans the drives later and rewrites that report with their
 * names. The setters store each change in the settings file straight away.
 */
#include "app/shell/lumi_app.h"

#include <clocale>
#include <cstdlib>
#include <memory>

#include "app/shell/system_report.h"
#include "core/diag_log.h"
#include "core/ui_text.h"
#include "platform/heap_policy.h"
#include "platform/sg_io_transport.h"
#include "platform/xdg_paths.h"
#include "recorder/burner.h"

#ifndef LUMIVALE_VERSION
#define LUMIVALE_VERSION "0"
#endif

namespace lumivale {

namespace {
// The desktop's language for messages, as gettext finds it: LC_ALL,
// LC_MESSAGES or LANG, and before them the first of LANGUAGE's list unless
// the locale is "C" (which turns that list off).
std::string LocaleName() {
    // Used when none of the three variables is set.
    std::string locale = "C";
    // The first variable that is set and not empty wins.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    const char* list = std::getenv("LANGUAGE");
    if (list && *list && locale != "C" && locale != "POSIX") {
        // The first entry of the colon-separated list, e.g. LANGUAGE="de:en" -> "de".
        const std::string first = std::string(list).substr(0, std::string(list).find(':'));
        if (!first.empty()) return first;
    }
    return locale;
}
}  // namespace

CLumiApp::CLumiApp()
    : language_(ConfigFolder(), LanguageFolders()),
      settings_(ConfigFolder() + "/Lumivale.ini"),
      dvdFolder_(DefaultDvdFolder()) {}

bool CLumiApp::Start() {
    KeepLargeBlocksMapped();
    MakeFolders(ConfigFolder());
    // The configuration folder is made first because SetUp may write "language.set" into it.
    languageNeedsChoice_ = !language_.SetUp(LocaleName());
    settings_.Load();
    // The default from the constructor is the fallback when the settings file has no DvdFolder
    // key.
    dvdFolder_ = settings_.LoadDvdFolder(dvdFolder_);
    choices_ = settings_.LoadDvdChoices();
    const std::string state = StateFolder();
    // The log must be started before WriteSystemReport, which writes into the log file and does
    // nothing while logging is off.
    InitDiagLog(state, state + "/dvdlog.txt");
    facts_ = GatherSystemFacts(dvdFolder_);
    WriteSystemReport(facts_, LUMIVALE_VERSION);
    return true;
}

std::string CLumiApp::FindRecorders() {
    auto transport = std::make_unique<CSgIoTransport>("");
    // A reference taken before the transport moves into the burner, so its open errors can still
    // be read after the scan; it stays valid while burner lives.
    const CSgIoTransport& sg = *transport;
    CLogOnlyMessages quiet;
    CBurner burner(std::move(transport), &quiet);
    recorders_.clear();
    const int n = burner.ScanRecorders();
    // At most 8 names, as the report has sections Burner1 to Burner8.
    for (int i = 0; i < n && i < 8; ++i) recorders_.push_back(burner.Recorder(i).name);
    // The report Start wrote, now with the recorders.
    facts_.recorders = recorders_;
    WriteSystemReport(facts_, LUMIVALE_VERSION);
    if (sg.OpenErrors().empty()) return {};
    std::string drives;
    // Each failing drive becomes "    <error>||" in the text handed to the notice.
    for (const std::string& e : sg.OpenErrors()) drives += "    " + e + "||";
    return FormatText(text::kRecorderNotOpened, drives);
}

bool CLumiApp::CreateDvdFolder() const {
    // AUDIO_TS is only tried when VIDEO_TS was made.
    return MakeFolders(dvdFolder_ + "/VIDEO_TS") && MakeFolders(dvdFolder_ + "/AUDIO_TS");
}

void CLumiApp::SetDvdFolder(const std::string& folder) {
    dvdFolder_ = folder;
    settings_.SaveDvdFolder(folder);
}

void CLumiApp::SetChoices(const DvdChoices& choices) {
    choices_ = choices;
    // Normalized before saving, so the choices in force and the stored ones agree.
    NormalizeDvdChoices(choices_);
    settings_.SaveDvdChoices(choices_);
}

}  // namespace lumivale
