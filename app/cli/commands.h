#pragma once
// Each subcommand of `lumivale` lives in its own cmd_*.cpp and registers
// itself here. A command's callback stores its exit status in `exitCode`.

namespace CLI {
class App;
}

namespace lumivale {
class CLanguage;
}

namespace lumivale::cli {

void AddVideoCommand(CLI::App& app, int& exitCode);
void AddSlideShowCommand(CLI::App& app, int& exitCode);
void AddIsoCommand(CLI::App& app, int& exitCode);
void AddFixTocCommand(CLI::App& app, int& exitCode);
void AddProbeCommand(CLI::App& app, int& exitCode);
void AddEncodeVideoCommand(CLI::App& app, int& exitCode);
void AddEncodeAudioCommand(CLI::App& app, int& exitCode);
void AddDrivesCommand(CLI::App& app, int& exitCode);
void AddBurnCommand(CLI::App& app, int& exitCode);
void AddVerifyCommand(CLI::App& app, int& exitCode);
// capture-devices, capture and vcr.
void AddCaptureCommands(CLI::App& app, int& exitCode);
void AddLanguageCommands(CLI::App& app, CLanguage& language);

}  // namespace lumivale::cli
