#pragma once
// The recorder driver: the Multimedia Commands that prepare a blank DVD,
// write 2048-byte blocks to it and close it, for DVD-R, DVD-RW (sequential),
// DVD+R and DVD+RW. Every operation returns 0 on success and a non-zero
// code on failure (the comment names the codes when there are several);
// what an operation learns goes into out-parameters or the accessors below.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "recorder/recorder_messages.h"
#include "recorder/scsi_transport.h"

namespace lumivale {

// MMC profile numbers of the media the system knows.
enum EMediaProfile : int {
    kProfileNone = 0,
    kProfileDvdR = 0x11,
    kProfileDvdRam = 0x12,
    kProfileDvdRwRestricted = 0x13,
    kProfileDvdRwSequential = 0x14,
    kProfileDvdPlusRw = 0x1A,
    kProfileDvdPlusR = 0x1B,
};

// The name of a profile as the system report gives it ("DVD-R", ...).
const char* ProfileName(int profile);
// True for the four media the system records.
bool IsBurnableProfile(int profile);

class CCDRDRV {
public:
    // PrepareWrite's result when the drive refused to reserve the track.
    static constexpr int kReserveTrackRefused = 3;
    static constexpr int kBlockSize = 2048;

    // `messages` may be null: messages then go to the diagnostic log only.
    explicit CCDRDRV(CScsiTransport& transport, CRecorderMessages* messages = nullptr);
    ~CCDRDRV();
    CCDRDRV(const CCDRDRV&) = delete;
    CCDRDRV& operator=(const CCDRDRV&) = delete;

    // Single commands.
    int SynchronizeCache();
    // Writes `count` blocks from `buffer` at `lba`, blocks-per-write at a
    // time, advancing `lba` by the blocks written.
    int Write(int32_t& lba, const uint8_t* buffer, int count);
    // Reads `count` recorded blocks at `lba` into `buffer` (READ(10), 32
    // blocks a command), waiting out a drive that is still becoming ready.
    // 0 on success; nothing is shown, the caller says what failed.
    int Read(uint32_t lba, uint8_t* buffer, int count);
    // Track 1's next writable address and free blocks
    // (NextWritableAddress, FreeBlocks).
    int ReadTrackInfo();
    int ReadDiscInfo();
    int ModeSelect10(const uint8_t* page);
    // 0, 1 on command failure or no page data, 2 when the page exceeds `size`.
    int ModeSense10(int code, uint8_t* buffer, int size);
    int ReadCapacity(uint32_t& blocks);
    int Rezero();
    // 0 ready (also for sense keys other than NOT READY), 1 failure without
    // sense, 2 NOT READY.
    int TestUnitReady();
    int LoadOrEject(int load);
    int SendOpc();

    // The DVD path.
    // The current profile (EMediaProfile) into Profile(), -1 when the
    // command fails.
    int GetCurrentProfile();
    int SyncCacheImmediate();
    void ReadBufferCapacity(uint32_t& length, uint32_t& available);
    // The drive's BUF bit of the incremental streaming writable feature
    // (false when the command fails or the feature is missing).
    int CheckBufferUnderrunFree(bool& bufferUnderrunFree);
    int SetWriteSpeed(int kBps);
    int SetStreaming(uint32_t endLba, int kBps);
    int SetDvdWriteParameters();
    int ReserveTrack(uint32_t blocks);
    int CloseTrack();
    int CloseSessionFinalize();
    int CloseSession();
    int ReadFormatCapacities();
    int FormatUnit();
    // Everything before the first Write for an image of `blocks` blocks at
    // `kBps` kilobytes per second (0 = the drive's maximum). 0 on success,
    // kReserveTrackRefused when the drive refused the track, 1 otherwise.
    int PrepareWrite(uint32_t blocks, int kBps);
    // Everything after the last Write: flush and close per medium.
    int FinishWrite();

    void SetTestWrite(bool on) { testWrite_ = on; }
    bool TestWrite() const { return testWrite_; }
    int Profile() const { return profile_; }
    void SetProfile(int profile) { profile_ = profile; }
    int BlocksPerWrite() const { return blocksPerWrite_; }
    bool NoPolling() const { return noPolling_; }
    void SetNoPolling(bool on) { noPolling_ = on; }
    uint32_t FreeBlocks() const { return freeBlocks_; }
    int32_t NextWritableAddress() const { return nextWritable_; }
    const std::vector<uint8_t>& FormatCapacities() const { return formatCapacities_; }

    // How the driver waits (ms); tests replace it to run without delays.
    void SetSleep(std::function<void(int)> sleep) { sleep_ = std::move(sleep); }
    // A write answered NOT READY / operation in progress is retried at once;
    // only a drive that keeps answering so for this long fails the write.
    void SetNotReadyLimitSeconds(int seconds) { notReadyLimitSeconds_ = seconds; }

private:
    int Send(const uint8_t* cdb, int cdbLength, uint8_t* in = nullptr, uint32_t inLength = 0,
             const uint8_t* out = nullptr, uint32_t outLength = 0);
    void Show(EMessageBox box, const std::string& text);
    void ShowText(int id);
    // Up to `seconds` times TestUnitReady, stopping once it is ready.
    void WaitReady(int seconds);
    bool IsSequentialDvdMinus() const {
        return profile_ == kProfileDvdR || profile_ == kProfileDvdRwSequential;
    }

    bool testWrite_ = false;
    CScsiTransport& transport_;
    CRecorderMessages* messages_;
    int profile_ = -1;
    uint32_t freeBlocks_ = 0;
    int32_t nextWritable_ = 0;
    int blockSize_ = kBlockSize;
    int blocksPerWrite_;
    bool noPolling_ = false;
    std::vector<uint8_t> formatCapacities_;
    std::function<void(int)> sleep_;
    int notReadyLimitSeconds_ = 600;
};

}  // namespace lumivale
