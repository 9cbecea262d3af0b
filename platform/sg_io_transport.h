#pragma once
// SCSI commands to Linux optical drives through the SG_IO ioctl. Drives are
// found as /dev/sr* (with their /dev/sg* twins where the sg driver is
// loaded). The marshalling between a command and the kernel's sg_io_hdr is
// kept in two pure functions so that it can be checked without a drive.

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/scsi_transport.h"

struct sg_io_hdr;

namespace lumivale {

// Every command may take this long: a DVD+RW full format is sent without the
// immediate bit and returns only when the format is done.
inline constexpr unsigned kSgIoTimeoutMs = 108000u * 1000u;

// Fills `hdr` for one command: the command block, the data buffer in the
// direction given (dataIn wins over dataOut; neither means no data phase)
// and `senseBuffer` (kSenseLength bytes) for the sense data. 1 on success,
// 0 for a command the kernel must not see (block length outside 1..16, more
// than kMaxScsiTransfer data bytes, a length without a buffer).
int BuildSgIoRequest(sg_io_hdr& hdr, const uint8_t* cdb, int cdbLength, uint8_t* dataIn,
                     uint32_t dataInLength, const uint8_t* dataOut, uint32_t dataOutLength,
                     uint8_t* senseBuffer);

// Maps a finished request to kScsiGood / kScsiFailed / kScsiCheckSense.
// `ioctlResult` is what ioctl() returned. On CHECK CONDITION with sense
// data the sense is stored into `lastSense` (kSenseLength bytes) in fixed
// format (descriptor-format sense is converted).
int MapSgIoResult(int ioctlResult, const sg_io_hdr& hdr, const uint8_t* senseBuffer,
                  uint8_t* lastSense);

struct CSgDevice {
    std::string blockPath;    // "/dev/sr0"
    std::string genericPath;  // "/dev/sg1", or empty without the sg driver
};

// The optical drives named under `sysRoot`/class/block (sr0, sr1, ... in
// numeric order), with device nodes under `devRoot`.
std::vector<CSgDevice> FindOpticalDrives(const std::string& sysRoot = "/sys",
                                         const std::string& devRoot = "/dev");

class CSgIoTransport : public CScsiTransport {
public:
    // With an empty `onlyDevice` EnumerateDevices finds every optical drive;
    // otherwise the list holds just that device node (/dev/srN or /dev/sgN).
    explicit CSgIoTransport(std::string onlyDevice = {});
    ~CSgIoTransport() override;
    CSgIoTransport(const CSgIoTransport&) = delete;
    CSgIoTransport& operator=(const CSgIoTransport&) = delete;

    int EnumerateDevices() override;
    int DeviceCount() const override { return int(devices_.size()); }
    std::string DevicePath(int index) const override;
    int SelectDevice(int index) override;
    int Execute(const uint8_t* cdb, int cdbLength, uint8_t* dataIn, uint32_t dataInLength,
                const uint8_t* dataOut, uint32_t dataOutLength) override;

    // "path: reason" for each drive the last EnumerateDevices could not open.
    const std::vector<std::string>& OpenErrors() const { return openErrors_; }

private:
    struct Device {
        CSgDevice node;
        int fd = -1;
    };
    void CloseAll();

    std::string onlyDevice_;
    std::vector<Device> devices_;
    std::vector<std::string> openErrors_;
    int selected_ = -1;
};

}  // namespace lumivale
