#pragma once
// A DVD recorder in software, behind the same transport as a real drive. It
// answers the commands the burn sequence sends for DVD-R, DVD-RW
// (sequential), DVD+R and DVD+RW, refuses to record DVD-RAM, DVD-RW in
// restricted overwrite and an empty tray, keeps the disc's state, stores the
// written blocks (in a file or in memory), checks that writes are sequential
// and inside the reserved track, and can inject faults. It serves dry runs
// (`--device simulate:MEDIUM:FILE`) and the tests.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "recorder/scsi_transport.h"

namespace lumivale {

struct CSimulatorOptions {
    int profile = 0x11;             // EMediaProfile of the loaded disc; 0 = no disc
    std::string imageFile;          // written blocks go here; empty = kept in memory
    std::string logFile;            // one line per command when set
    int notReadyWrites = 0;         // the first N WRITEs answer NOT READY 04/08
    int64_t writeErrorLba = -1;     // a WRITE covering this block fails (3/0C/00)
    bool nonBlank = false;          // the first disc already holds data
    bool refuseReserve = false;     // RESERVE TRACK fails
    bool refuseClose = false;       // CLOSE TRACK/SESSION fails
    bool bufferUnderrunFree = true; // the BUF bit; without it the host polls the buffer
    bool recorder = true;           // false: a reader that does not qualify as recorder
    // An ejected disc is taken out and the tray stays empty until a blank
    // is put in: InsertBlank(), or a file imageFile + ".insert" appearing
    // (it is removed). Otherwise a blank goes in by itself.
    bool manualSwap = false;
    uint32_t capacityBlocks = 2298496;
    int64_t damagedLba = -1;        // this recorded block reads back changed (a bad burn)
};

class CSimulatedRecorder : public CScsiTransport {
public:
    enum class EDiscState { kNone, kBlank, kWritten, kClosed, kFormatted };

    struct Command {
        std::vector<uint8_t> cdb;
        uint32_t dataOutLength = 0;
        uint32_t dataInLength = 0;
        int result = 0;
        int senseKey = 0, asc = 0, ascq = 0;
    };

    explicit CSimulatedRecorder(CSimulatorOptions options);
    ~CSimulatedRecorder() override;

    // Parses "simulate:MEDIUM[,OPTION...]:FILE". MEDIUM is dvd-r, dvd-rw,
    // dvd+r, dvd+rw, dvd-ram, dvd-rw-ro or none; options: notready=N,
    // write-error=LBA, nonblank, reserve-refused, close-refused, no-buf,
    // not-recorder, manual, damage=LBA, log=PATH. A non-blank disc with an
    // image file holds what the file holds. Null with `error` set when the
    // text is not understood.
    static std::unique_ptr<CSimulatedRecorder> FromDeviceSpec(const std::string& deviceText,
                                                              std::string& error);
    static bool IsDeviceSpec(const std::string& device) {
        return device.rfind("simulate:", 0) == 0;
    }

    int EnumerateDevices() override { return 1; }
    int DeviceCount() const override { return 1; }
    std::string DevicePath(int index) const override;
    int SelectDevice(int index) override { return index == 0 ? 1 : 0; }
    int Execute(const uint8_t* cdb, int cdbLength, uint8_t* dataIn, uint32_t dataInLength,
                const uint8_t* dataOut, uint32_t dataOutLength) override;

    const std::vector<Command>& CommandLog() const { return log_; }
    // Manual swapping: the user puts a blank disc in and closes the tray.
    void InsertBlank();
    EDiscState State() const { return state_; }
    // Discs inserted so far (the first one counts).
    int DiscsInserted() const { return discsInserted_; }
    bool TestWriteEnabled() const { return testWrite_; }
    // The blocks recorded on the current disc (memory store only).
    const std::vector<uint8_t>& Data() const { return memory_; }
    // How far the current disc is written, in blocks.
    uint32_t NextWritable() const { return nextWritable_; }
    // Set once an I/O error on the image file occurred; the write failed.
    const std::string& StoreError() const { return storeError_; }

private:
    int Handle(const uint8_t* cdb, uint8_t* in, uint32_t inLength, const uint8_t* out,
               uint32_t outLength);
    int Check(int key, int asc, int ascq);
    void InsertFreshDisc();
    void MoveTray();
    bool TakeInsertSignal();
    bool SequentialMinus() const;
    bool StoreBlocks(uint32_t lba, const uint8_t* data, uint32_t count);
    void ResetStore();
    static void Reply(uint8_t* in, uint32_t inLength, const uint8_t* data, size_t size);

    int OpWrite(const uint8_t* cdb, const uint8_t* out, uint32_t outLength);
    int OpRead(const uint8_t* cdb, uint8_t* in, uint32_t inLength);
    int OpModeSense(const uint8_t* cdb, uint8_t* in, uint32_t inLength);
    int OpModeSelect(const uint8_t* cdb, const uint8_t* out, uint32_t outLength);
    int OpGetConfiguration(const uint8_t* cdb, uint8_t* in, uint32_t inLength);
    int OpDiscInfo(uint8_t* in, uint32_t inLength);
    int OpTrackInfo(const uint8_t* cdb, uint8_t* in, uint32_t inLength);
    int OpFormatCapacities(uint8_t* in, uint32_t inLength);
    int OpFormat(const uint8_t* cdb, const uint8_t* out, uint32_t outLength);

    CSimulatorOptions options_;
    std::string devicePath_;
    std::vector<Command> log_;
    std::FILE* logFile_ = nullptr;
    int store_ = -1;
    std::vector<uint8_t> memory_;
    std::string storeError_;

    // The disc in the drive.
    int profile_;
    EDiscState state_ = EDiscState::kNone;
    bool trayOpen_ = false;
    int commandsWhileOpen_ = 0;
    bool insertRequested_ = false;
    bool formatted_ = false;
    bool trackClosed_ = false;
    uint32_t reserved_ = 0;
    uint32_t nextWritable_ = 0;
    int discsInserted_ = 0;
    int writesSeen_ = 0;
    // The write parameters page as last selected.
    uint8_t writePage_[56] = {};
    bool writePageSet_ = false;
    bool testWrite_ = false;
    // The drive's buffer: writes fill it, each buffer query finds some of it
    // recorded.
    uint32_t bufferFree_ = kBufferSize;
    static constexpr uint32_t kBufferSize = 1u << 20;
};

}  // namespace lumivale
