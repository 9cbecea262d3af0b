#pragma once
// Shared pieces of the recorder tests: a message collector, a transport
// scripted by a lambda, and helpers over the simulator's command log.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "recorder/recorder_messages.h"
#include "recorder/simulated_recorder.h"

namespace lumivale::test {

struct CollectedMessages : CRecorderMessages {
    std::vector<std::string> texts;
    void Show(EMessageBox, const std::string& text) override { texts.push_back(text); }
    bool Has(const std::string& t) const {
        for (const auto& s : texts)
            if (s == t) return true;
        return false;
    }
};

// Answers each command through `handler`, which fills `sense` (fixed
// format) when it returns kScsiCheckSense.
class ScriptedTransport : public CScsiTransport {
public:
    using Handler = std::function<int(const uint8_t* cdb, uint8_t* in, uint32_t inLength,
                                      uint8_t* sense)>;
    explicit ScriptedTransport(Handler h) : handler_(std::move(h)) {}
    int EnumerateDevices() override { return 1; }
    int DeviceCount() const override { return 1; }
    std::string DevicePath(int) const override { return "scripted"; }
    int SelectDevice(int) override { return 1; }
    int Execute(const uint8_t* cdb, int cdbLength, uint8_t* in, uint32_t inLength,
                const uint8_t*, uint32_t) override {
        cdbs.emplace_back(cdb, cdb + cdbLength);
        uint8_t sense[kSenseLength] = {};
        if (in) std::memset(in, 0, inLength);
        const int rc = handler_(cdb, in, inLength, sense);
        if (rc == kScsiCheckSense) SetSense(sense, kSenseLength);
        return rc;
    }
    std::vector<std::vector<uint8_t>> cdbs;

private:
    Handler handler_;
};

inline void FillSense(uint8_t* sense, int key, int asc, int ascq) {
    sense[0] = 0x70;
    sense[2] = uint8_t(key);
    sense[7] = 10;
    sense[12] = uint8_t(asc);
    sense[13] = uint8_t(ascq);
}

// The commands with opcode `op` in the simulator's log.
inline std::vector<CSimulatedRecorder::Command> CommandsWith(const CSimulatedRecorder& sim,
                                                             uint8_t op) {
    std::vector<CSimulatedRecorder::Command> out;
    for (const auto& c : sim.CommandLog())
        if (c.cdb[0] == op) out.push_back(c);
    return out;
}

// The opcodes of the log as hex, runs of WRITE(10) folded into "2A*".
inline std::string OpcodeSequence(const CSimulatedRecorder& sim, size_t from = 0) {
    std::string s;
    const auto& log = sim.CommandLog();
    for (size_t i = from; i < log.size(); ++i) {
        char b[8];
        const uint8_t op = log[i].cdb[0];
        if (op == 0x2A && i > from && log[i - 1].cdb[0] == 0x2A) continue;
        std::snprintf(b, sizeof b, "%02X", op);
        if (!s.empty()) s += ' ';
        s += b;
        if (op == 0x2A) s += '*';
    }
    return s;
}

}  // namespace lumivale::test
