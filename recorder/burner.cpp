/*
 * Drives the recording. CBurner enumerates the transport's devices, keeps those that answer
 * INQUIRY and the capabilities query as recorders, and owns one CCDRDRV for the selected recorder.
 * CBurnJob uses that driver for each copy: BurnDisc loads and readies the disc, checks its
 * profile, prepares the write, streams the image through WriteImage, optionally reads it back,
 * then ejects. allRecorded_ and results_ accumulate across copies; Run appends each disc's result
 * only after BurnDisc returns, which the closing message's count relies on.
 */
#include "recorder/burner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/diag_log.h"
#include "core/profile_text.h"
#include "core/ui_text.h"
#include "discimage/sector_compare.h"
#include "discimage/sector_read_ahead.h"
#include "recorder/recorded_disc.h"

namespace lumivale {

namespace {
// The image is read 128 KiB at a time (a size that stays in the processor
// cache), up to two reads ahead of the drive, and sent one ECC block (16
// sectors) per WRITE.
constexpr uint32_t kReadBlocks = 64;
constexpr uint32_t kBlocksPerWrite = 16;
constexpr int kReadAheadBatches = 3;
// A sector is 2048 bytes, so one 16-sector WRITE carries 32 KiB.
constexpr size_t kBlockBytes = 2048;
}  // namespace

// Speeds are multiples of 1385 kB/s: 2.4x is 1385 × 2.4 = 3324.
const CSpeedChoice kSpeedChoices[6] = {
    {"max", text::kSpeedMaximum, 0},   {"1x", text::kSpeed1x, 1385},
    {"2x", text::kSpeed2x, 2770},      {"2.4x", text::kSpeed24x, 3324},
    {"4x", text::kSpeed4x, 5540},      {"8x", text::kSpeed8x, 11080},
};

const CSpeedChoice* FindSpeedChoice(const std::string& option) {
    for (const auto& c : kSpeedChoices)
        if (option == c.option) return &c;
    return nullptr;
}

// ---- CBurner -------------------------------------------------------------------

CBurner::CBurner(std::unique_ptr<CScsiTransport> transport, CRecorderMessages* messages)
    : transport_(std::move(transport)),
      messages_(messages),
      sleep_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

CBurner::~CBurner() = default;

// The current driver gets the same function; drivers made later receive it in SelectRecorder.
void CBurner::SetSleep(std::function<void(int)> sleep) {
    sleep_ = std::move(sleep);
    if (driver_) driver_->SetSleep(sleep_);
}

int CBurner::ScanRecorders() {
    // The driver was built on the transport whose device list is about to be rebuilt, so it and
    // the selection are dropped first.
    driver_.reset();
    selected_ = -1;
    recorders_.clear();
    // Devices that cannot be selected or fail either query are skipped, so a recorder's
    // deviceIndex can differ from its position: if device 0 fails, device 1 becomes recorder 0.
    const int devices = std::min(transport_->EnumerateDevices(), kMaxRecorders);
    for (int i = 0; i < devices && int(recorders_.size()) < kMaxRecorders; ++i) {
        if (!transport_->SelectDevice(i)) continue;
        if (transport_->Inquiry() != 0) continue;
        if (!transport_->ReadCapabilities()) continue;
        CRecorderEntry e;
        e.vendor = transport_->Vendor().substr(0, 8);
        e.product = transport_->Product().substr(0, 16);
        e.name = e.vendor + " " + e.product + " " + transport_->Revision();
        if (e.name.size() > 63) e.name.resize(63);
        e.devicePath = transport_->DevicePath(i);
        e.deviceIndex = i;
        e.valid = true;
        recorders_.push_back(std::move(e));
    }
    return int(recorders_.size());
}

int CBurner::SelectRecorder(int index) {
    if (index < 0 || index >= int(recorders_.size())) return 0;
    // Releasing the old driver before selecting means a failed SelectDevice leaves no driver at
    // all.
    driver_.reset();
    if (!transport_->SelectDevice(recorders_[size_t(index)].deviceIndex)) return 0;
    driver_ = std::make_unique<CCDRDRV>(*transport_, messages_);
    driver_->SetSleep(sleep_);
    selected_ = index;
    return 1;
}

int CBurner::PrepareDrive() {
    if (!driver_) return 1;
    CCDRDRV& d = *driver_;
    // The results of these readiness checks are discarded; the loop below waits up to 15 tries,
    // one second apart.
    d.TestUnitReady();
    d.TestUnitReady();
    const int result = d.LoadOrEject(1);
    d.TestUnitReady();
    d.TestUnitReady();
    for (int i = 0; i < 15; ++i) {
        if (d.TestUnitReady() == 0) break;
        sleep_(1000);
    }
    d.Rezero();
    // The caller gets the load command's result, not whether the drive became ready.
    return result;
}

// ---- CBurnJob ------------------------------------------------------------------

CBurnJob::CBurnJob(CBurner& burner, CSectorSource& source, CRecorderMessages& messages,
                   CProgress* progress)
    : burner_(burner), source_(source), messages_(messages), progress_(progress) {}

int CBurnJob::Run(int recorderIndex, const CBurnSettings& settings) {
    results_.clear();
    allRecorded_ = true;
    // The current driver is reused only when this same recorder is selected and a driver exists.
    if (burner_.SelectedRecorder() != recorderIndex || !burner_.Driver()) {
        if (!burner_.SelectRecorder(recorderIndex)) {
            Say(EMessageBox::kInfo, GetText(text::kNoRecorder));
            return 0;
        }
    }
    if (!SourceFitsDisc(source_.SectorCount())) {
        Say(EMessageBox::kWarning, GetText(text::kSourceTooBig));
        return 0;
    }
    burner_.Driver()->SetTestWrite(settings.testWrite);
    // A test recording leaves nothing on the disc to read back.
    verify_ = settings.verify && !settings.testWrite;
    // Out-of-range counts are pulled in: 0 becomes 1 and 150 becomes 99.
    const int copies = std::clamp(settings.copies, 1, 99);
    stoppedEarly_ = false;
    for (int c = 0; c < copies; ++c) {
        const EDiscResult r = BurnDisc(c + 1 < copies, settings.kBps);
        results_.push_back(r);
        if (r == EDiscResult::kCancelled) break;
        // The wait comes only between copies; a refusal ends the job early.
        if (c + 1 < copies && nextDiscWait_ && !nextDiscWait_->WaitForNextDisc(burner_)) {
            stoppedEarly_ = true;
            Say(EMessageBox::kInfo, FormatText(text::kCopiesStopped, c + 1, copies));
            break;
        }
    }
    // Skipped copies count as failures: with 3 copies stopped after 2 good discs, results_ holds
    // 2, not 3, so the result is 0.
    return allRecorded_ && int(results_.size()) == copies ? 1 : 0;
}

EDiscResult CBurnJob::BurnDisc(bool moreCopies, int kBps) {
    CCDRDRV& drv = *burner_.Driver();
    // PrepareDrive's result is not checked; the profile test below decides whether the disc can be
    // used.
    burner_.PrepareDrive();
    drv.GetCurrentProfile();
    const int profile = drv.Profile();
    if (!IsBurnableProfile(profile)) {
        // Nothing was done to the disc: it stays in for the user to swap.
        Say(EMessageBox::kInfo, GetText(text::kInsertBlankDisc));
        allRecorded_ = false;
        return EDiscResult::kWrongMedium;
    }
    EDiscResult result = EDiscResult::kRecorded;
    const uint32_t length = source_.SectorCount();
    const int prepared = drv.PrepareWrite(length, kBps);
    if (prepared == CCDRDRV::kReserveTrackRefused) {
        result = EDiscResult::kReserveRefused;  // ReserveTrack said so
    } else if (prepared != 0) {
        Say(EMessageBox::kInfo, GetText(text::kDiscNotBlank));
        result = EDiscResult::kNotPrepared;
    } else {
        // The job line is "recorder,profile,speed", e.g. recorder 0 at 4x gives "0,<profile
        // name>,5540".
        if (LogEnabled()) {
            char job[96];
            std::snprintf(job, sizeof job, "%d,%s,%d", burner_.SelectedRecorder(), ProfileName(profile),
                          kBps);
            WriteProfileText("System", "LastBuringJob", job, LogFilePath());
            Log("Burn: recorder %d, %s, %d kB/s%s", burner_.SelectedRecorder(), ProfileName(profile),
                kBps, drv.TestWrite() ? ", test write" : "");
        }
        result = WriteImage(drv);
        if (result == EDiscResult::kRecorded && verify_) result = ReadBack(drv);
    }
    // A failed disc's progress stops where it failed rather than claim 100 %.
    if (progress_ && result == EDiscResult::kRecorded) progress_->Update(100, 100);
    // The disc is ejected whatever happened, including a failed write or a cancellation.
    drv.TestUnitReady();
    drv.TestUnitReady();
    drv.LoadOrEject(0);
    if (result != EDiscResult::kRecorded) allRecorded_ = false;
    if (result == EDiscResult::kCancelled) return result;
    if (moreCopies)
        Say(EMessageBox::kInfo, GetText(text::kInsertAnotherDisc));
    else if (allRecorded_)
        Say(EMessageBox::kInfo, GetText(text::kBurnDone));
    else if (!results_.empty()) {
        // With one disc its own message said it all; after several, say how
        // many of them failed.
        const int total = int(results_.size()) + 1;
        // This disc is not in results_ yet, hence the extra one: two earlier discs with one
        // failure plus this failed one give 2 of 3.
        int failed = result == EDiscResult::kRecorded ? 0 : 1;
        for (EDiscResult r : results_)
            if (r != EDiscResult::kRecorded) ++failed;
        Say(EMessageBox::kInfo, FormatText(text::kDiscsNotRecorded, failed, total));
    }
    return result;
}

EDiscResult CBurnJob::ReadBack(CCDRDRV& drv) {
    if (progress_) {
        progress_->SetCaption(GetText(text::kVerifyingDisc));
        progress_->Update(0, 100);
    }
    drv.TestUnitReady();
    // The recorded disc is read as a sector source of the image's own length, so both sides are
    // compared sector by sector.
    CRecordedDisc disc(drv, source_.SectorCount());
    const SectorComparison c = CompareSectors(disc, source_, progress_);
    using R = SectorComparison::EResult;
    switch (c.result) {
        case R::kSame:
            Log("Burn: the disc reads back as its image (%u sectors)", source_.SectorCount());
            Say(EMessageBox::kInfo, GetText(text::kDiscVerified));
            return EDiscResult::kRecorded;
        case R::kCancelled:
            // The disc is recorded and closed; only its check was skipped.
            return EDiscResult::kRecorded;
        case R::kImageUnreadable:
            Say(EMessageBox::kInfo, FormatText(text::kSourceReadFailed, c.sector));
            return EDiscResult::kReadFailed;
        case R::kDiscUnreadable:
            Say(EMessageBox::kInfo, FormatText(text::kDiscUnreadableAt, c.sector));
            return EDiscResult::kVerifyFailed;
        case R::kDiffers:
            Say(EMessageBox::kInfo, FormatText(text::kDiscDiffers, c.sector));
            return EDiscResult::kVerifyFailed;
    }
    // Reached only for a comparison result outside the cases above.
    return EDiscResult::kVerifyFailed;
}

EDiscResult CBurnJob::WriteImage(CCDRDRV& drv) {
    const uint32_t length = source_.SectorCount();
    if (progress_) {
        progress_->SetCaption(GetText(text::kWritingDvd));
        progress_->Update(0, 100);
    }
    // The source is read on its own thread while the drive takes the blocks.
    int32_t address = 0;
    {
        // The reader's thread hands over batches of up to kReadBlocks sectors, each starting at
        // batch.lba; leaving this scope ends it, also on the early returns.
        CSectorReadAhead reader(source_, kReadBlocks, kBlocksPerWrite, kReadAheadBatches);
        CSectorReadAhead::SBatch batch;
        while (reader.Next(batch)) {
            // Each batch is cut into writes of at most 16 sectors: a final batch of 40 sectors
            // goes out as 16, 16 and 8.
            for (uint32_t done = 0; done < batch.count;) {
                // Cancellation is checked before every WRITE and returns without closing the disc.
                if (progress_ && progress_->IsCancelled()) {
                    Say(EMessageBox::kInfo, GetText(text::kBurnCancelled));
                    return EDiscResult::kCancelled;
                }
                const uint32_t n = std::min(kBlocksPerWrite, batch.count - done);
                if (drv.Write(address, batch.data + done * kBlockBytes, int(n)) != 0)
                    return EDiscResult::kWriteFailed;
                done += n;
                // Writing fills at most 99 %, leaving 100 for a disc that was finished: after 16
                // of 1600 sectors it shows 0.99.
                if (progress_) progress_->Update(99.0 * (batch.lba + done) / length, 100);
            }
            // Sectors that were read are written before the failure is reported, at the first
            // sector after them.
            if (!batch.ok) {
                Say(EMessageBox::kInfo, FormatText(text::kSourceReadFailed, batch.lba + batch.count));
                return EDiscResult::kReadFailed;
            }
        }
    }
    if (progress_) progress_->SetCaption(GetText(text::kCreateDvdDisc));
    // The disc is closed only after every batch was written without error.
    if (drv.FinishWrite() != 0) {
        Say(EMessageBox::kInfo, GetText(text::kCannotCloseDisc));
        return EDiscResult::kCloseFailed;
    }
    return EDiscResult::kRecorded;
}

}  // namespace lumivale
