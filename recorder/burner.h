#pragma once
// The recorder list and the burn job: which DVD recorders the machine has,
// and the per-disc sequence that streams a disc image's sectors to one of
// them, copy after copy.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/progress.h"
#include "discimage/sector_source.h"
#include "recorder/cdrdrv.h"
#include "recorder/next_disc_wait.h"
#include "recorder/recorder_messages.h"
#include "recorder/scsi_transport.h"

namespace lumivale {

// A 4.7 GB disc: a source of this many blocks or more does not fit.
inline constexpr uint32_t kDvdCapacityBlocks = 2297888;
inline bool SourceFitsDisc(uint32_t blocks) { return blocks < kDvdCapacityBlocks; }

// The write speed choices in list order: their names (text ids) and the
// kilobytes per second given to the recorder (0 = the drive's maximum).
struct CSpeedChoice {
    const char* option;  // the CLI's name: "max", "1x", ...
    int textId;
    int kBps;
};
extern const CSpeedChoice kSpeedChoices[6];
// The choice named `option`, or null.
const CSpeedChoice* FindSpeedChoice(const std::string& option);

struct CRecorderEntry {
    std::string vendor;      // at most 8 characters
    std::string product;     // at most 16 characters
    std::string name;        // "%s %s %s": vendor, product, revision
    std::string devicePath;  // where the transport found it
    int deviceIndex = -1;
    bool valid = false;
};

class CBurner {
public:
    static constexpr int kMaxRecorders = 16;

    // `messages` may be null (messages go to the diagnostic log).
    explicit CBurner(std::unique_ptr<CScsiTransport> transport,
                     CRecorderMessages* messages = nullptr);
    ~CBurner();
    CBurner(const CBurner&) = delete;
    CBurner& operator=(const CBurner&) = delete;

    // Finds the devices and keeps those that qualify as DVD recorders.
    // Returns how many recorders were found.
    int ScanRecorders();
    int RecorderCount() const { return int(recorders_.size()); }
    const CRecorderEntry& Recorder(int index) const { return recorders_[size_t(index)]; }

    // Makes recorder `index` current with a fresh driver: 1, or 0 for an
    // index outside the list.
    int SelectRecorder(int index);
    int SelectedRecorder() const { return selected_; }
    CCDRDRV* Driver() { return driver_.get(); }
    CScsiTransport& Transport() { return *transport_; }

    // Loads the disc and waits for the drive to become ready.
    int PrepareDrive();

    // How waits are made (ms); tests make them instant. Passed on to drivers.
    void SetSleep(std::function<void(int)> sleep);

private:
    std::unique_ptr<CScsiTransport> transport_;
    CRecorderMessages* messages_;
    std::vector<CRecorderEntry> recorders_;
    std::unique_ptr<CCDRDRV> driver_;
    int selected_ = -1;
    std::function<void(int)> sleep_;
};

struct CBurnSettings {
    int kBps = 0;
    int copies = 1;  // kept within 1..99
    bool testWrite = false;
    // Each disc is read back and held against the image before it is ejected.
    bool verify = false;
};

// How one disc ended.
enum class EDiscResult {
    kRecorded,
    kWrongMedium,     // no disc or a medium the system does not record
    kNotPrepared,     // not blank, unreadable, cannot format
    kReserveRefused,  // the drive refused the track
    kReadFailed,      // the source could not be read
    kWriteFailed,     // a WRITE failed: the disc was ejected unclosed
    kCloseFailed,     // written, but the disc could not be closed
    kVerifyFailed,    // recorded, but it reads back differently (or not at all)
    kCancelled,       // the user stopped the recording
};

class CBurnJob {
public:
    // `progress` may be null.
    CBurnJob(CBurner& burner, CSectorSource& source, CRecorderMessages& messages,
             CProgress* progress = nullptr);

    // Records settings.copies discs on recorder `recorderIndex`. 1 when every
    // disc was recorded, 0 otherwise (the messages said why).
    int Run(int recorderIndex, const CBurnSettings& settings);
    // One disc, on the selected recorder; `moreCopies` chooses the closing
    // message.
    EDiscResult BurnDisc(bool moreCopies, int kBps);
    // How the job waits for the next disc between copies (may be null: the
    // next copy starts at once, as with a drive that swaps discs itself).
    void SetNextDiscWait(CNextDiscWait* wait) { nextDiscWait_ = wait; }
    // The user (or the wait) stopped before every copy was made.
    bool StoppedEarly() const { return stoppedEarly_; }

    const std::vector<EDiscResult>& Results() const { return results_; }

private:
    EDiscResult WriteImage(CCDRDRV& drv);
    // Reads the recorded disc back against the image; says how it went.
    EDiscResult ReadBack(CCDRDRV& drv);
    void Say(EMessageBox box, const std::string& text) { messages_.Show(box, text); }

    CBurner& burner_;
    CSectorSource& source_;
    CRecorderMessages& messages_;
    CProgress* progress_;
    std::vector<EDiscResult> results_;
    bool allRecorded_ = true;
    CNextDiscWait* nextDiscWait_ = nullptr;
    bool stoppedEarly_ = false;
    bool verify_ = false;
};

}  // namespace lumivale
