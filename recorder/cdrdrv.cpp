/*
 * Drives a DVD recorder by sending MMC command blocks over a CScsiTransport, turns each command's
 * status into 0 or a non-zero code, and sends failure texts through Show. PrepareWrite runs the
 * setup commands in a fixed order: format for DVD+RW, disc and track info, speed, streaming, write
 * parameters and track reservation. Write then sends WRITE(10) commands in chunks of
 * blocksPerWrite_, and FinishWrite flushes and closes the disc according to profile_. profile_
 * must be set first, by GetCurrentProfile or SetProfile, because most steps branch on it. All
 * waiting goes through sleep_, and retries on a busy drive are bounded by notReadyLimitSeconds_.
 */
#include "recorder/cdrdrv.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/byte_io.h"
#include "core/ui_text.h"

namespace lumivale {

namespace {

constexpr int kSenseNotReady = 2;
constexpr int kSenseUnitAttention = 6;
// Every MODE SENSE(10) asks for this many bytes, so the wanted page is found after block
// descriptors of any length.
constexpr uint32_t kModeSenseArea = 16384;
// Buffer size for the write parameters page; ModeSense10 returns 2 if the drive's page is longer
// than this.
constexpr int kWriteParametersPageSize = 56;

// Default for sleep_; SetSleep can replace it.
void DefaultSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

const char* ProfileName(int profile) {
    switch (profile) {
        case kProfileDvdR: return "DVD-R";
        case kProfileDvdRam: return "DVD RAM";
        case kProfileDvdRwRestricted: return "DVD-RW (RO)";
        case kProfileDvdRwSequential: return "DVD-RW (SEQ)";
        case kProfileDvdPlusRw: return "DVD+RW";
        case kProfileDvdPlusR: return "DVD+R";
        default: return "unknown";
    }
}

// DVD-RAM and restricted-overwrite DVD-RW have names in ProfileName but are not recorded.
bool IsBurnableProfile(int profile) {
    return profile == kProfileDvdR || profile == kProfileDvdRwSequential ||
           profile == kProfileDvdPlusRw || profile == kProfileDvdPlusR;
}

// blocksPerWrite_ is the number of whole blocks that fit in the largest transfer: a MaxTransfer()
// of 65536 or more gives 65536 / 2048 = 32, and 40000 gives 19. PrepareWrite computes it again.
CCDRDRV::CCDRDRV(CScsiTransport& transport, CRecorderMessages* messages)
    : transport_(transport),
      messages_(messages),
      blocksPerWrite_(int(std::min(transport.MaxTransfer(), kMaxScsiTransfer)) / kBlockSize),
      sleep_(DefaultSleep) {}

CCDRDRV::~CCDRDRV() = default;

int CCDRDRV::Send(const uint8_t* cdb, int cdbLength, uint8_t* in, uint32_t inLength,
                  const uint8_t* out, uint32_t outLength) {
    return transport_.Execute(cdb, cdbLength, in, inLength, out, outLength);
}

void CCDRDRV::Show(EMessageBox box, const std::string& text) {
    // When there is no message sink, a temporary log-only sink is used, so failures still reach
    // the diagnostic log.
    if (messages_)
        messages_->Show(box, text);
    else
        CLogOnlyMessages().Show(box, text);
}

void CCDRDRV::ShowText(int id) { Show(EMessageBox::kErrorTrace, GetText(id)); }

// Each pass costs one TEST UNIT READY plus a 1000 ms sleep, so WaitReady(900) waits about fifteen
// minutes at most. It returns no result, so the caller cannot tell a timeout from a ready drive.
void CCDRDRV::WaitReady(int seconds) {
    for (int i = 0; i < seconds; ++i) {
        if (TestUnitReady() == 0) return;
        sleep_(1000);
    }
}

// ---- single commands ---------------------------------------------------------

int CCDRDRV::SynchronizeCache() {
    // SYNCHRONIZE CACHE with the immediate bit clear returns only after the drive has flushed;
    // SyncCacheImmediate is the variant that returns at once.
    const uint8_t cdb[10] = {0x35};
    return Send(cdb, 10) != kScsiGood ? 1 : 0;
}

int CCDRDRV::Write(int32_t& lba, const uint8_t* buffer, int count) {
    // A zero or negative count writes nothing and succeeds.
    if (count < 1) return 0;
    while (count > 0) {
        // With 32 blocks per write, a count of 70 goes out as 32, 32 and 6 blocks, and lba ends 70
        // higher.
        const int n = std::min(count, blocksPerWrite_);
        const uint32_t bytes = uint32_t(n) * uint32_t(blockSize_);
        uint8_t cdb[10] = {0x2A};
        // The starting LBA goes in bytes 2-5 and the block count in bytes 7-8, both big-endian.
        PutBE32(cdb, 2, uint32_t(lba));
        PutBE16(cdb, 7, uint32_t(n));
        // PrepareWrite sets noPolling_ to true for every profile except DVD-R and sequential
        // DVD-RW, where it follows the drive's buffer-underrun-free bit. Polling therefore happens
        // only on those two media, and only when that bit is clear.
        if (!noPolling_) {
            // Wait until the drive's buffer can take the whole command; a
            // drive whose buffer is smaller than one command is not waited for.
            for (;;) {
                uint32_t length = 0, available = 0;
                // If READ BUFFER CAPACITY fails, its fallback reports 131072 bytes available,
                // which is at least one 65536-byte command, so the loop ends at once.
                ReadBufferCapacity(length, available);
                if (available >= bytes || length < bytes) break;
                // The drive records at its own pace; asking again at once
                // would only keep a processor busy.
                sleep_(1);
            }
        }
        // The not-ready limit is measured from this chunk's first attempt, so each chunk gets the
        // full notReadyLimitSeconds_.
        const auto firstTry = std::chrono::steady_clock::now();
        for (;;) {
            const int rc = Send(cdb, 10, nullptr, 0, buffer, bytes);
            if (rc == kScsiGood) break;
            // The sense bytes are only read when rc is kScsiCheckSense; any other failure shows
            // the no-sense text.
            const uint8_t* sense = transport_.LastSense();
            if (rc == kScsiCheckSense) {
                const int ascq = SenseAscq(sense);
                const bool becomingReady = SenseKey(sense) == kSenseNotReady &&
                                           SenseAsc(sense) == 0x04 &&
                                           (ascq == 0x01 || ascq == 0x07 || ascq == 0x08);
                // The drive is still busy with earlier data: send the same
                // command again at once. A drive that never gets ready must
                // not hang the burn for ever.
                if (becomingReady && std::chrono::steady_clock::now() - firstTry <
                                         std::chrono::seconds(notReadyLimitSeconds_))
                    continue;
                Show(EMessageBox::kErrorTrace,
                     FormatText(text::kSenseTrace, unsigned(sense[2]), unsigned(SenseAsc(sense)),
                                unsigned(ascq), unsigned(SenseAdditionalLength(sense))));
                ShowText(text::kWriteDataFailed);
                return 1;
            }
            ShowText(text::kWriteDataFailedNoSense);
            return 1;
        }
        // lba moves on only after a chunk succeeds, so on failure it holds the start of the failed
        // chunk, and blocks from earlier chunks are already counted.
        lba += n;
        buffer += bytes;
        count -= n;
    }
    return 0;
}

int CCDRDRV::Read(uint32_t lba, uint8_t* buffer, int count) {
    // 32 blocks of 2048 bytes is 65536 bytes per READ(10); this size is fixed and does not follow
    // MaxTransfer().
    constexpr int kBlocksPerRead = 32;
    while (count > 0) {
        const int n = std::min(count, kBlocksPerRead);
        const uint32_t bytes = uint32_t(n) * uint32_t(blockSize_);
        uint8_t cdb[10] = {0x28};
        PutBE32(cdb, 2, lba);
        PutBE16(cdb, 7, uint32_t(n));
        const auto firstTry = std::chrono::steady_clock::now();
        for (;;) {
            const int rc = Send(cdb, 10, buffer, bytes);
            if (rc == kScsiGood) break;
            const uint8_t* sense = transport_.LastSense();
            // Just after closing, a drive may still be finishing the disc.
            const bool becomingReady =
                rc == kScsiCheckSense && SenseKey(sense) == kSenseNotReady && SenseAsc(sense) == 0x04;
            // Retries every 100 ms until notReadyLimitSeconds_ (600 by default) have passed since
            // the chunk's first attempt.
            if (becomingReady &&
                std::chrono::steady_clock::now() - firstTry < std::chrono::seconds(notReadyLimitSeconds_)) {
                if (sleep_) sleep_(100);
                continue;
            }
            return 1;
        }
        lba += uint32_t(n);
        buffer += bytes;
        count -= n;
    }
    return 0;
}

int CCDRDRV::ReadTrackInfo() {
    // READ TRACK INFORMATION with address type 1, track number 1 in bytes 2-5, and a 40-byte
    // allocation.
    uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, 0x01, 0, 0, 40, 0};
    uint8_t data[40] = {};
    if (Send(cdb, 10, data, sizeof data) != kScsiGood) {
        ShowText(text::kCannotGetTrackInfo);
        return 1;
    }
    // Bytes 12-15 hold the next writable address and bytes 16-19 the free blocks; both fields keep
    // their old values when the command fails.
    nextWritable_ = int32_t(GetBE32(data, 12));
    freeBlocks_ = GetBE32(data, 16);
    return 0;
}

int CCDRDRV::ReadDiscInfo() {
    uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 42, 0};
    uint8_t data[42] = {};
    // At most two attempts are made. A NOT READY or UNIT ATTENTION answer to the first gets a 500
    // ms pause and one retry; any other failure returns at once.
    for (int attempt = 1;; ++attempt) {
        const int rc = Send(cdb, 10, data, sizeof data);
        if (rc == kScsiGood) break;
        const int key = SenseKey(transport_.LastSense());
        if (rc == kScsiCheckSense && (key == kSenseNotReady || key == kSenseUnitAttention) &&
            attempt < 2) {
            sleep_(500);
            continue;
        }
        return 1;
    }
    // The low two bits of byte 2 give the disc status; any non-zero value returns 1 even though
    // the command succeeded.
    if ((data[2] & 0x03) != 0) return 1;  // not blank
    // A reported length under 33 triggers SEND OPC; its result is not checked and does not change
    // the return value.
    if (GetBE16(data, 0) < 33) SendOpc();
    return 0;
}

int CCDRDRV::ModeSelect10(const uint8_t* page) {
    // The page's own length byte plus its 2-byte header: a page[1] of 0x32 gives a 52-byte page
    // and a 60-byte parameter list.
    const uint32_t pageLength = uint32_t(page[1]) + 2;
    // The 8-byte mode parameter header stays all zero, and the page follows it.
    std::vector<uint8_t> list(8 + pageLength, 0);
    std::copy(page, page + pageLength, list.begin() + 8);
    // Byte 1 value 0x10 sets the page-format bit.
    uint8_t cdb[10] = {0x55, 0x10};
    PutBE16(cdb, 7, uint32_t(list.size()));
    return Send(cdb, 10, nullptr, 0, list.data(), uint32_t(list.size())) == kScsiGood ? 0 : 1;
}

int CCDRDRV::ModeSense10(int code, uint8_t* buffer, int size) {
    // The caller's buffer is zeroed first, so after any failure it holds no stale page.
    std::fill(buffer, buffer + size, 0);
    std::vector<uint8_t> area(kModeSenseArea, 0);
    uint8_t cdb[10] = {0x5A, 0, uint8_t(code & 0x3F)};
    PutBE16(cdb, 7, kModeSenseArea);
    if (Send(cdb, 10, area.data(), kModeSenseArea) != kScsiGood) return 1;
    const uint32_t modeLength = GetBE16(area.data(), 0);
    const uint32_t blockDescLength = GetBE16(area.data(), 6);
    // The mode data length counts from byte 2, so a length of no more than 6 plus the block
    // descriptor length means no page follows the descriptors.
    if (modeLength <= blockDescLength + 6) {
        ShowText(text::kNoModePageData);
        return 1;
    }
    const size_t start = 8 + blockDescLength;
    // Example: with no block descriptors the page starts at byte 8, and an area[9] of 0x36 gives a
    // 56-byte page, which exactly fits the write parameters buffer.
    const size_t pageLength = start + 1 < kModeSenseArea ? size_t(area[start + 1]) + 2 : 0;
    // A zero length, a page larger than the caller's buffer, or a page running past the area all
    // return 2.
    if (pageLength == 0 || pageLength > size_t(size) || start + pageLength > kModeSenseArea) {
        ShowText(text::kModePageTooBig);
        return 2;
    }
    std::copy(area.begin() + long(start), area.begin() + long(start + pageLength), buffer);
    return 0;
}

int CCDRDRV::ReadCapacity(uint32_t& blocks) {
    const uint8_t cdb[10] = {0x25};
    uint8_t data[8] = {};
    if (Send(cdb, 10, data, sizeof data) != kScsiGood) {
        ShowText(text::kCannotReadCapacity);
        return 1;
    }
    // READ CAPACITY returns the last LBA, so the count is one more: a last LBA of 2294911 gives
    // 2294912 blocks.
    blocks = GetBE32(data, 0) + 1;
    return 0;
}

int CCDRDRV::Rezero() {
    const uint8_t cdb[6] = {0x01};
    return Send(cdb, 6) != kScsiGood ? 1 : 0;
}

int CCDRDRV::TestUnitReady() {
    const uint8_t cdb[6] = {0x00};
    const int rc = Send(cdb, 6);
    if (rc == kScsiGood) return 0;
    if (rc == kScsiFailed) return 1;
    // Any sense key other than NOT READY, UNIT ATTENTION included, counts as ready.
    return SenseKey(transport_.LastSense()) == kSenseNotReady ? 2 : 0;
}

int CCDRDRV::LoadOrEject(int load) {
    // START STOP UNIT byte 4 is 3 to load and 2 to eject; any load value other than 1 ejects.
    const uint8_t cdb[6] = {0x1B, 0, 0, 0, uint8_t(load == 1 ? 3 : 2), 0};
    return Send(cdb, 6) != kScsiGood ? 1 : 0;
}

int CCDRDRV::SendOpc() {
    const uint8_t cdb[10] = {0x54, 0x01};
    return Send(cdb, 10) != kScsiGood ? 1 : 0;
}

// ---- the DVD path ------------------------------------------------------------

int CCDRDRV::GetCurrentProfile() {
    // GET CONFIGURATION with an 8-byte allocation returns only the feature header, whose bytes 6-7
    // hold the current profile.
    const uint8_t cdb[10] = {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0};
    uint8_t data[8] = {};
    if (Send(cdb, 10, data, sizeof data) != kScsiGood) {
        profile_ = -1;
        return 1;
    }
    profile_ = int(GetBE16(data, 6));
    return 0;
}

int CCDRDRV::SyncCacheImmediate() {
    // Byte 1 value 0x02 sets the immediate bit, so the drive answers before the flush ends;
    // FinishWrite follows it with WaitReady.
    const uint8_t cdb[10] = {0x35, 0x02};
    return Send(cdb, 10) != kScsiGood ? 1 : 0;
}

void CCDRDRV::ReadBufferCapacity(uint32_t& length, uint32_t& available) {
    const uint8_t cdb[10] = {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0};
    uint8_t data[12] = {};
    if (Send(cdb, 10, data, sizeof data) != kScsiGood) {
        // These fallback values are returned on failure, and Write acts on them as if the drive
        // had reported them.
        length = 513000;
        available = 131072;
        return;
    }
    length = GetBE32(data, 4);
    available = GetBE32(data, 8);
    // A zero reading is replaced by the same 131072 fallback, so Write does not keep waiting on
    // it.
    if (available == 0) available = 131072;
}

int CCDRDRV::CheckBufferUnderrunFree(bool& bufferUnderrunFree) {
    bufferUnderrunFree = false;
    // Request type 2 with starting feature 0021h in bytes 2-3 returns only that feature.
    const uint8_t cdb[10] = {0x46, 0x02, 0x00, 0x21, 0, 0, 0, 0, 252, 0};
    uint8_t data[252] = {};
    if (Send(cdb, 10, data, sizeof data) != kScsiGood) return 1;
    // Byte 14 is the BUF bit only when the drive returned that feature.
    if (GetBE32(data, 0) < 12 || GetBE16(data, 8) != 0x0021) return 1;
    // bufferUnderrunFree stays false on every early return.
    bufferUnderrunFree = data[14] & 0x01;
    return 0;
}

int CCDRDRV::SetWriteSpeed(int kBps) {
    uint8_t cdb[12] = {0xBB, 0, 0xFF, 0xFF};
    // The read speed stays 0xFFFF, and a kBps of 0 also sends 0xFFFF as the write speed.
    PutBE16(cdb, 4, kBps == 0 ? 0xFFFFu : uint32_t(kBps));
    if (Send(cdb, 12) != kScsiGood) {
        ShowText(text::kCannotSetWriteSpeed);
        return 1;
    }
    return 0;
}

int CCDRDRV::SetStreaming(uint32_t endLba, int kBps) {
    uint8_t cdb[12] = {0xB6};
    // Byte 10 carries the 28-byte parameter list length.
    cdb[10] = 28;
    uint8_t descriptor[28] = {};
    PutBE32(descriptor, 4, 0);
    PutBE32(descriptor, 8, endLba);
    PutBE32(descriptor, 12, 0xFFFFFFFFu);
    PutBE32(descriptor, 16, 1000);
    // The write rate is the write size per 1000 ms of write time over LBA 0 to endLba, so a kBps
    // of 0 asks for the largest size.
    PutBE32(descriptor, 20, kBps == 0 ? 0xFFFFFFFFu : uint32_t(kBps));
    PutBE32(descriptor, 24, 1000);
    return Send(cdb, 12, nullptr, 0, descriptor, sizeof descriptor) != kScsiGood ? 1 : 0;
}

int CCDRDRV::SetDvdWriteParameters() {
    // The page is read from the drive first, so the fields not set below keep the drive's values.
    uint8_t page[kWriteParametersPageSize];
    if (ModeSense10(0x05, page, sizeof page) != 0) {
        ShowText(text::kCannotGetWriteParameters);
        return 1;
    }
    // Clears the top bit of byte 0 (parameters savable), which must be zero when the page is sent
    // back.
    page[0] &= 0x7F;
    // Buffer-underrun-free, link size valid, session at once; the test bit
    // only where the medium knows test writing.
    page[2] = (IsSequentialDvdMinus() && testWrite_) ? 0x72 : 0x62;
    page[3] = IsSequentialDvdMinus() ? 5 : 4;
    page[4] = 8;
    page[5] = 16;
    // Bytes 10-13 get 16, or 0 for DVD+R.
    PutBE32(page, 10, profile_ == kProfileDvdPlusR ? 0 : 16);
    page[16] = 0;
    // PrepareWrite ignores this result.
    return ModeSelect10(page);
}

int CCDRDRV::ReserveTrack(uint32_t blocks) {
    uint8_t cdb[10] = {0x53};
    // The reservation size in blocks goes in bytes 5-8.
    PutBE32(cdb, 5, blocks);
    if (Send(cdb, 10) != kScsiGood) {
        Show(EMessageBox::kPlain, GetText(text::kReserveTrackFailed));
        return 1;
    }
    return 0;
}

int CCDRDRV::CloseTrack() {
    // CLOSE TRACK SESSION with function 1 on track 1, given in byte 5.
    const uint8_t cdb[10] = {0x5B, 0, 0x01, 0, 0, 0x01};
    return Send(cdb, 10) != kScsiGood ? 1 : 0;
}

int CCDRDRV::CloseSessionFinalize() {
    const uint8_t cdb[10] = {0x5B, 0, 0x05};
    return Send(cdb, 10) != kScsiGood ? 1 : 0;
}

int CCDRDRV::CloseSession() {
    const uint8_t cdb[10] = {0x5B, 0, 0x02};
    return Send(cdb, 10) != kScsiGood ? 1 : 0;
}

int CCDRDRV::ReadFormatCapacities() {
    // The first pass reads only the 4-byte header and one 8-byte descriptor, to learn the list
    // length.
    uint8_t cdb[10] = {0x23, 0, 0, 0, 0, 0, 0, 0, 12, 0};
    std::vector<uint8_t> data(12, 0);
    if (Send(cdb, 10, data.data(), 12) != kScsiGood) {
        Show(EMessageBox::kPlain, GetText(text::kFormatCapacitiesFailed));
        return 1;
    }
    const uint32_t listLength = data[3];
    // The list must hold at least two 8-byte descriptors and a whole number of them.
    if (listLength < 16 || listLength % 8 != 0) {
        Show(EMessageBox::kPlain, GetText(text::kFormatCapacitiesFailed2));
        return 1;
    }
    // The second pass reads the whole list: a listLength of 16 gives 20 bytes.
    data.assign(listLength + 4, 0);
    PutBE16(cdb, 7, listLength + 4);
    // A list length that changed between the two passes also fails.
    if (Send(cdb, 10, data.data(), uint32_t(data.size())) != kScsiGood || data[3] != listLength) {
        Show(EMessageBox::kPlain, GetText(text::kFormatCapacitiesFailed3));
        return 1;
    }
    // The list is stored only when both passes succeed, and FormatUnit depends on it.
    formatCapacities_ = std::move(data);
    return 0;
}

int CCDRDRV::FormatUnit() {
    // ReadFormatCapacities must have succeeded first; otherwise this returns 1 without sending
    // anything.
    if (formatCapacities_.size() < 12) return 1;
    uint8_t list[12] = {};
    list[1] = 0x80;
    list[3] = 8;
    // Bytes 4-7 of the stored capacities, the first descriptor's block count, become the format
    // descriptor's block count.
    std::copy(formatCapacities_.begin() + 4, formatCapacities_.begin() + 8, list + 4);
    list[8] = 0x98;  // format type 26h: DVD+RW full format
    // FORMAT UNIT with byte 1 value 0x11: parameter list present, format code 1.
    const uint8_t cdb[6] = {0x04, 0x11};
    return Send(cdb, 6, nullptr, 0, list, sizeof list) != kScsiGood ? 1 : 0;
}

int CCDRDRV::PrepareWrite(uint32_t blocks, int kBps) {
    // Same formula as the constructor, but using blockSize_.
    blocksPerWrite_ = int(std::min(transport_.MaxTransfer(), kMaxScsiTransfer)) / blockSize_;
    // Polling can stay on only for DVD-R and sequential DVD-RW, and only when the drive lacks the
    // BUF bit.
    noPolling_ = true;
    if (IsSequentialDvdMinus()) {
        bool bufferUnderrunFree = false;
        CheckBufferUnderrunFree(bufferUnderrunFree);
        noPolling_ = bufferUnderrunFree;
    }
    // A DVD+RW is fully formatted before every write, and a failed format stops the preparation.
    if (profile_ == kProfileDvdPlusRw) {
        if (ReadFormatCapacities() != 0) return 1;
        // Writing to a DVD+RW whose format failed would fail block by block.
        if (FormatUnit() != 0) return 1;
    }
    // A failed command or a non-blank disc stops the preparation, except on DVD+RW.
    if (ReadDiscInfo() != 0 && profile_ != kProfileDvdPlusRw) return 1;
    // The result is ignored; on failure NextWritableAddress and FreeBlocks keep their old values.
    ReadTrackInfo();
    if (IsSequentialDvdMinus()) SetWriteSpeed(kBps);
    SynchronizeCache();
    // blocks is passed as the streaming end LBA.
    SetStreaming(blocks, kBps);
    if (IsBurnableProfile(profile_)) SetDvdWriteParameters();
    // The reservation comes last, so a refusal is reported only after all earlier setup has run.
    if (IsSequentialDvdMinus() && ReserveTrack(blocks) != 0) return kReserveTrackRefused;
    return 0;
}

int CCDRDRV::FinishWrite() {
    if (IsSequentialDvdMinus()) {
        // The immediate flush is waited on only if the drive accepted it; a blocking flush and a
        // second wait follow, and the result is 0 whatever happened.
        if (SyncCacheImmediate() == 0) WaitReady(900);
        SynchronizeCache();
        WaitReady(900);
        return 0;
    }
    if (profile_ == kProfileDvdPlusR || profile_ == kProfileDvdPlusRw) {
        if (SyncCacheImmediate() != 0) return 1;
        WaitReady(300);
        if (profile_ == kProfileDvdPlusRw) {
            // DVD+RW only closes the session, and the result of that close is ignored.
            CloseSession();
            WaitReady(300);
            return 0;
        }
        // A DVD+R left open does not play in DVD players: a refused close
        // is a failed disc, not a finished one.
        if (CloseTrack() != 0) return 1;
        WaitReady(300);
        if (CloseSessionFinalize() != 0) return 1;
        WaitReady(300);
        return 0;
    }
    // Other profiles send nothing and succeed.
    return 0;
}

}  // namespace lumivale
