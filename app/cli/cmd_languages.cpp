// `lumivale languages` lists the installed user-interface languages;
// `lumivale --language NAME` chooses one and keeps the choice in
// "language.set", as the Select Language window does.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "app/shell/language.h"
#include "core/ui_text.h"

namespace lumivale::cli {

namespace {

// Builds the list quoted when a --language name is not installed: English leads, since the
// languages subcommand also lists it apart from the registered entries, then each registered name,
// separated by commas.
std::string InstalledNames(const CLanguage& language) {
    std::string names = "English";
    for (const auto& entry : language.Registered()) names += ", " + entry.name;
    return names;
}

}  // namespace

void AddLanguageCommands(CLI::App& app, CLanguage& language) {
    // trigger_on_parse runs the function as soon as the option is parsed, so the language is
    // chosen before any subcommand callback prints its texts.
    app.add_option_function<std::string>(
           "--language",
           [&language](const std::string& name) {
               // A negative index means no installed language has that name; the ValidationError
               // makes CLI11 reject the command line with the list of installed names.
               const int index = language.Find(name);
               if (index < 0)
                   throw CLI::ValidationError(
                       FormatText(text::kLanguageUnknown, name.c_str(), InstalledNames(language).c_str()));
               language.Select(index);
               PrintMessage(FormatText(text::kLanguageChosen, language.Name()));
           },
           "Choose the language of the program's texts (see `lumivale languages`)")
        ->trigger_on_parse();

    auto* cmd = app.add_subcommand("languages", "List the installed languages; * marks the one in use");
    cmd->callback([&language] {
        // With no translation loaded English is in use and takes the star; a registered entry is
        // starred only when a translation is active and its path equals the loaded file.
        const bool english = !language.Translated();
        std::printf("%s English\n", english ? "*" : " ");
        for (const auto& entry : language.Registered())
            std::printf("%s %s  (%s)\n", !english && entry.path == language.File() ? "*" : " ", entry.name.c_str(),
                        entry.path.c_str());
    });
}

}  // namespace lumivale::cli
