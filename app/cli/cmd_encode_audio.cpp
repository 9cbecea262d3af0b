// `lumivale encode-audio IN.wav -o OUT.mp2`: our MPEG-1 Layer II encoder on a
// WAV file (384 kbit/s stereo, 48 kHz, CRC), the stream a DVD title carries.

#include <CLI/CLI.hpp>

#include "app/cli/cli_progress.h"
#include "app/cli/commands.h"
#include "audio/encode_audio_file.h"

namespace lumivale::cli {

void AddEncodeAudioCommand(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "encode-audio", "Encode a WAV file (8/16-bit PCM, mono or stereo, any rate) to MPEG-1 Layer II");
    static std::string input, output;
    cmd->add_option("input", input, "WAV file to encode")->required();
    cmd->add_option("-o,--output", output, "MPEG-1 Layer II file to write (.mp2)")->required();
    cmd->callback([&exitCode] {
        InstallInterruptHandler();
        CCliProgress progress;
        std::string error;
        int ok = EncodeWavToMp2(input, output, &progress, error);
        progress.Finish();
        if (!ok) {
            PrintMessage("lumivale encode-audio: " + error);
            exitCode = 1;
            return;
        }
        exitCode = 0;
    });
}

}  // namespace lumivale::cli
