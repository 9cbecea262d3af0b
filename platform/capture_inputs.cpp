/*
 * Lists capture inputs from kernel-provided text: V4L2 devices from a sysfs directory and ALSA
 * capture devices from the procfs pcm list.
 */
#include "platform/capture_inputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace lumivale {

namespace fs = std::filesystem;

std::vector<CaptureInput> ListV4l2Inputs(const std::string& sysRoot) {
    std::vector<CaptureInput> inputs;
    std::error_code ec;
    // The error_code overload makes a missing directory give an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(sysRoot + "/class/video4linux", ec)) {
        const std::string node = entry.path().filename().string();
        if (node.rfind("video", 0) != 0) continue;
        CaptureInput input;
        input.device = "/dev/" + node;
        // The first line of the device's name file, left empty if the file cannot be read.
        std::ifstream name(entry.path() / "name");
        std::getline(name, input.name);
        inputs.push_back(input);
    }
    // Shorter names sort first, so video2 comes before video10.
    std::sort(inputs.begin(), inputs.end(), [](const CaptureInput& a, const CaptureInput& b) {
        return a.device.size() != b.device.size() ? a.device.size() < b.device.size() : a.device < b.device;
    });
    return inputs;
}

std::vector<CaptureInput> ListAlsaInputs(const std::string& procRoot) {
    // Lines read "00-00: ID : NAME : playback 1 : capture 1".
    std::vector<CaptureInput> inputs;
    std::ifstream pcm(procRoot + "/asound/pcm");
    std::string line;
    while (std::getline(pcm, line)) {
        // Only lines that mention capture and start with the two-digit card-device prefix are
        // kept.
        if (line.find("capture") == std::string::npos || line.size() < 6 || line[2] != '-') continue;
        const int card = std::stoi(line.substr(0, 2));
        const int device = std::stoi(line.substr(3, 2));
        CaptureInput input;
        input.device = "hw:" + std::to_string(card) + "," + std::to_string(device);
        const size_t first = line.find(": ");
        // The name is the field after the ID, between the second and third " : " separators; in
        // the sample line it is NAME.
        const size_t second = first == std::string::npos ? first : line.find(" : ", first + 2);
        if (second != std::string::npos) {
            const size_t end = line.find(" : ", second + 3);
            input.name = line.substr(second + 3, end == std::string::npos ? end : end - second - 3);
        }
        inputs.push_back(input);
    }
    return inputs;
}

}  // namespace lumivale
