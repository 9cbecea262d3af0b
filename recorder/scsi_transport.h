#pragma once
// The narrow door between the recorder logic and a drive: one SCSI command
// block, an optional data buffer in one direction, and the sense bytes that
// come back. The Linux SG_IO transport (platform/) and the simulated recorder
// (recorder/) both stand behind it.

#include <cstdint>
#include <cstring>
#include <string>

namespace lumivale {

// One command carries at most this many data bytes.
inline constexpr uint32_t kMaxScsiTransfer = 65536;
// Sense bytes kept from the last failed command (fixed format).
inline constexpr int kSenseLength = 32;

// Results of CScsiTransport::Execute.
inline constexpr int kScsiGood = 0;
inline constexpr int kScsiFailed = 1;        // failed, no usable sense data
inline constexpr int kScsiCheckSense = 2;    // failed, LastSense() holds sense data

// Fields of fixed-format sense data.
inline int SenseKey(const uint8_t* sense) { return sense[2] & 0x0F; }
inline int SenseAsc(const uint8_t* sense) { return sense[12]; }
inline int SenseAscq(const uint8_t* sense) { return sense[13]; }
inline int SenseAdditionalLength(const uint8_t* sense) { return sense[7]; }

class CScsiTransport {
public:
    virtual ~CScsiTransport() = default;

    // Builds the list of drives; returns how many were found.
    virtual int EnumerateDevices() = 0;
    virtual int DeviceCount() const = 0;
    // Where device `index` lives ("/dev/sr0", "simulate:dvd-r:out.bin").
    virtual std::string DevicePath(int index) const = 0;
    // Makes device `index` current for Execute; 1 on success, 0 otherwise.
    virtual int SelectDevice(int index) = 0;

    // Sends one command to the selected device and blocks until it is done.
    // With `dataIn` the transfer is from the device (`dataInLength` bytes),
    // else with `dataOut` to the device, else there is no data phase.
    // Returns kScsiGood, kScsiFailed, or kScsiCheckSense when the command
    // ended with CHECK CONDITION and sense data whose byte 2 is non-zero.
    virtual int Execute(const uint8_t* cdb, int cdbLength, uint8_t* dataIn, uint32_t dataInLength,
                        const uint8_t* dataOut, uint32_t dataOutLength) = 0;

    // The sense data of the last command that returned sense.
    const uint8_t* LastSense() const { return sense_; }
    // The largest data transfer of one command on the selected device.
    uint32_t MaxTransfer() const { return maxTransfer_; }

    // INQUIRY of the selected device: 0 on success, filling the identity.
    int Inquiry();
    // 1 when the selected device reads DVD-ROM and writes CD-R (the mark of
    // a DVD recorder in the capabilities page), else 0. Also sets
    // BufferUnderrunFree().
    int ReadCapabilities();

    const std::string& Vendor() const { return vendor_; }
    const std::string& Product() const { return product_; }
    const std::string& Revision() const { return revision_; }
    const std::string& VendorSpecific() const { return vendorSpecific_; }
    bool BufferUnderrunFree() const { return bufferUnderrunFree_; }

protected:
    void SetSense(const uint8_t* sense, int length) {
        std::memset(sense_, 0, sizeof sense_);
        if (length > kSenseLength) length = kSenseLength;
        if (length > 0) std::memcpy(sense_, sense, size_t(length));
    }

    uint8_t sense_[kSenseLength]{};
    uint32_t maxTransfer_ = kMaxScsiTransfer;

private:
    std::string vendor_, product_, revision_, vendorSpecific_;
    bool bufferUnderrunFree_ = false;
};

}  // namespace lumivale
