/*
 * Emulates a recording drive behind the SCSI transport. Execute checks each command block, hands
 * it to Handle, and records the outcome in the command log and the optional log file. Handle first
 * lets MoveTray simulate the user swapping discs, then answers the commands that need no disc.
 * While the tray is open or empty it refuses everything else with the no-medium sense; otherwise
 * it dispatches to the Op methods. The Op methods share the disc state (state_, reserved_,
 * nextWritable_, formatted_ and the write page) and a block store, which is the image file when it
 * opened and memory_ otherwise.
 */
#include "recorder/simulated_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/byte_io.h"

namespace lumivale {

namespace {

// Every logical block is 2048 bytes, and an LBA maps to byte offset lba * kBlock in either store,
// so block 3 starts at byte 6144.
constexpr uint32_t kBlock = 2048;

struct MediumName {
    const char* name;
    int profile;
};
// Medium names accepted in device text, each with the profile it selects; "none" maps to profile
// 0, which the constructor treats as an empty drive.
constexpr MediumName kMedia[] = {
    {"dvd-r", 0x11},  {"dvd-rw", 0x14},    {"dvd+r", 0x1B}, {"dvd+rw", 0x1A},
    {"dvd-ram", 0x12}, {"dvd-rw-ro", 0x13}, {"none", 0},
};

// Accepts only a whole, non-negative integer. Base 0 lets strtoll read decimal, 0x hex or
// leading-0 octal, so "0x10" yields 16 and "010" yields 8. Trailing characters, overflow (errno
// set) or a negative value return false and leave v untouched.
bool ParseNumber(const std::string& s, int64_t& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end || n < 0) return false;
    v = n;
    return true;
}

// Formats bytes as uppercase hex pairs separated by single spaces for the log line, so {0x12,
// 0x00} becomes "12 00"; the 4-byte buffer holds a space, two digits and the terminator.
std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

}  // namespace

// Splits the text after the prefix at the first colon into a medium part and a file path, so the
// path may itself contain colons. The medium part is split at commas into the medium name followed
// by its options.
std::unique_ptr<CSimulatedRecorder> CSimulatedRecorder::FromDeviceSpec(const std::string& deviceText,
                                                                       std::string& error) {
    if (!IsDeviceSpec(deviceText)) {
        error = "not a simulated device: " + deviceText;
        return nullptr;
    }
    // 9 is the length of "simulate:", which IsDeviceSpec has just confirmed is the prefix.
    const std::string rest = deviceText.substr(9);
    const size_t colon = rest.find(':');
    // Rejects a missing colon and an empty file part, such as "simulate:dvd-r:".
    if (colon == std::string::npos || colon + 1 >= rest.size()) {
        error = "expected simulate:MEDIUM:FILE, got " + deviceText;
        return nullptr;
    }
    CSimulatorOptions o;
    o.imageFile = rest.substr(colon + 1);
    std::string medium = rest.substr(0, colon);
    std::vector<std::string> parts;
    // An empty medium part still yields one empty element, so parts[0] always exists and then
    // fails the name lookup.
    for (size_t start = 0;;) {
        const size_t comma = medium.find(',', start);
        parts.push_back(medium.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    bool known = false;
    for (const auto& m : kMedia)
        if (parts[0] == m.name) {
            o.profile = m.profile;
            known = true;
        }
    if (!known) {
        error = "unknown simulated medium \"" + parts[0] +
                "\" (dvd-r, dvd-rw, dvd+r, dvd+rw, dvd-ram, dvd-rw-ro, none)";
        return nullptr;
    }
    // Flag options must appear without "=", and valued ones need a value that parses, so
    // "nonblank=1" or "notready=abc" are rejected. notready is capped at 1000000 so the int
    // conversion cannot overflow.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        const size_t eq = p.find('=');
        const std::string key = p.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : p.substr(eq + 1);
        int64_t n = 0;
        if (key == "nonblank" && eq == std::string::npos) o.nonBlank = true;
        else if (key == "reserve-refused" && eq == std::string::npos) o.refuseReserve = true;
        else if (key == "close-refused" && eq == std::string::npos) o.refuseClose = true;
        else if (key == "no-buf" && eq == std::string::npos) o.bufferUnderrunFree = false;
        else if (key == "not-recorder" && eq == std::string::npos) o.recorder = false;
        else if (key == "manual" && eq == std::string::npos) o.manualSwap = true;
        else if (key == "notready" && ParseNumber(value, n) && n <= 1000000) o.notReadyWrites = int(n);
        else if (key == "write-error" && ParseNumber(value, n)) o.writeErrorLba = n;
        else if (key == "damage" && ParseNumber(value, n)) o.damagedLba = n;
        else if (key == "log" && !value.empty()) o.logFile = value;
        else {
            error = "unknown simulator option \"" + p + "\"";
            return nullptr;
        }
    }
    // The constructor opens the image file; an open failure surfaces through StoreError and turns
    // into a null result here.
    auto sim = std::make_unique<CSimulatedRecorder>(std::move(o));
    if (!sim->StoreError().empty()) {
        error = sim->StoreError();
        return nullptr;
    }
    // Replaces the "simulate" path the constructor set with the full device text.
    sim->devicePath_ = deviceText;
    return sim;
}

// Opens the image file before any disc state is set, then seeds the first disc. Profile 0 leaves
// the drive empty with no disc counted; any other profile counts one blank disc as inserted.
CSimulatedRecorder::CSimulatedRecorder(CSimulatorOptions options)
    : options_(std::move(options)), profile_(options_.profile) {
    devicePath_ = "simulate";
    if (!options_.logFile.empty()) logFile_ = std::fopen(options_.logFile.c_str(), "w");
    if (!options_.imageFile.empty()) {
        // A non-blank disc keeps what the file holds; a blank one starts empty.
        const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (options_.nonBlank ? 0 : O_TRUNC);
        // Mode 0644 applies only when the file is newly created.
        store_ = ::open(options_.imageFile.c_str(), flags, 0644);
        if (store_ < 0)
            storeError_ = options_.imageFile + ": " + std::strerror(errno);
    }
    if (profile_ == 0) return;
    discsInserted_ = 1;
    state_ = EDiscState::kBlank;
    if (options_.nonBlank) {
        // Earlier data: a closed write-once disc, a used rewritable one.
        const bool plus = profile_ == 0x1A;
        // Profile 0x1A (dvd+rw) becomes written and formatted. Every other profile becomes closed,
        // so its WRITEs are refused until a fresh disc goes in.
        state_ = plus ? EDiscState::kWritten : EDiscState::kClosed;
        formatted_ = plus;
        // 4096 blocks is the recorded extent used when no image file supplies one.
        nextWritable_ = 4096;
        // A file of earlier data is the disc's content.
        struct stat st {};
        // With a file of at least one block, the extent becomes its size in whole blocks, capped
        // at capacity. For example, a 10,000,000-byte file gives 4882 blocks, and the partial tail
        // block is ignored.
        if (store_ >= 0 && ::fstat(store_, &st) == 0 && st.st_size >= off_t(kBlock))
            nextWritable_ = uint32_t(std::min<off_t>(st.st_size / off_t(kBlock), off_t(options_.capacityBlocks)));
        // Without a file, the memory store is filled with nextWritable_ blocks of a fixed pattern
        // so that reads of the recorded area succeed.
        if (store_ < 0) memory_.assign(size_t(nextWritable_) * kBlock, 0xA5);
    }
}

CSimulatedRecorder::~CSimulatedRecorder() {
    if (logFile_) std::fclose(logFile_);
    if (store_ >= 0) ::close(store_);
}

// Only index 0 has a path.
std::string CSimulatedRecorder::DevicePath(int index) const {
    return index == 0 ? devicePath_ : std::string();
}

// True for the dvd-r and dvd-rw profiles of kMedia. These are written session-at-once into a
// reserved track, and the write, reserve and close paths all branch on this.
bool CSimulatedRecorder::SequentialMinus() const { return profile_ == 0x11 || profile_ == 0x14; }

// Empties the current disc's content in whichever store is in use. A failed truncate is recorded
// in storeError_ but does not stop the caller.
void CSimulatedRecorder::ResetStore() {
    memory_.clear();
    if (store_ >= 0 && ::ftruncate(store_, 0) != 0)
        storeError_ = options_.imageFile + ": " + std::strerror(errno);
}

void CSimulatedRecorder::InsertFreshDisc() {
    // The user took the recorded disc out and put a new blank one in.
    ++discsInserted_;
    state_ = EDiscState::kBlank;
    formatted_ = false;
    trackClosed_ = false;
    // Resets every per-disc field, including the selected write page and the test-write flag, so
    // the next burn must send MODE SELECT again. writesSeen_ is left as it is, so notReadyWrites
    // counts across discs.
    reserved_ = 0;
    nextWritable_ = 0;
    writePageSet_ = false;
    testWrite_ = false;
    bufferFree_ = kBufferSize;
    ResetStore();
}

// Writes count blocks at lba. The memory store grows to cover the range, with resize zero-filling
// any gap. The file store loops pwrite until every byte lands, retrying on EINTR. A failing or
// zero-length write records storeError_ and returns false, which OpWrite reports as a write error.
bool CSimulatedRecorder::StoreBlocks(uint32_t lba, const uint8_t* data, uint32_t count) {
    const size_t bytes = size_t(count) * kBlock;
    const size_t offset = size_t(lba) * kBlock;
    if (store_ < 0) {
        if (memory_.size() < offset + bytes) memory_.resize(offset + bytes);
        std::memcpy(memory_.data() + offset, data, bytes);
        return true;
    }
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pwrite(store_, data + done, bytes - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            storeError_ = options_.imageFile + ": " + std::strerror(errno);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Builds fixed-format sense data from the key, additional sense code and qualifier, stores it with
// SetSense, and returns the check-condition result; the Op methods return this value directly.
int CSimulatedRecorder::Check(int key, int asc, int ascq) {
    uint8_t s[kSenseLength] = {};
    s[0] = 0x70;
    s[2] = uint8_t(key);
    s[7] = 10;
    s[12] = uint8_t(asc);
    s[13] = uint8_t(ascq);
    SetSense(s, kSenseLength);
    return kScsiCheckSense;
}

// Copies a response into the host buffer, truncated to inLength and zero-filled beyond the data. A
// short allocation gets a prefix, a long one gets trailing zeros, and a null buffer is ignored.
void CSimulatedRecorder::Reply(uint8_t* in, uint32_t inLength, const uint8_t* data, size_t size) {
    if (!in) return;
    std::memset(in, 0, inLength);
    std::memcpy(in, data, std::min<size_t>(inLength, size));
}

// Logs every command, including rejected ones. The data direction comes from whichever buffer is
// non-null, with data-in winning when both are given, so Handle never sees both.
int CSimulatedRecorder::Execute(const uint8_t* cdb, int cdbLength, uint8_t* dataIn,
                                uint32_t dataInLength, const uint8_t* dataOut,
                                uint32_t dataOutLength) {
    Command c;
    // Clamping keeps the copied CDB within 0..16 bytes even for out-of-range lengths.
    c.cdb.assign(cdb, cdb + std::clamp(cdbLength, 0, 16));
    if (dataIn) c.dataInLength = dataInLength;
    else if (dataOut) c.dataOutLength = dataOutLength;
    int rc;
    // CDB lengths outside 6..16 and transfers above kMaxScsiTransfer fail as a transport error
    // without reaching Handle or changing the disc state.
    if (cdbLength < 6 || cdbLength > 16 || c.dataInLength > kMaxScsiTransfer ||
        c.dataOutLength > kMaxScsiTransfer) {
        rc = kScsiFailed;
    } else {
        rc = Handle(cdb, dataIn, c.dataInLength, dataIn ? nullptr : dataOut, c.dataOutLength);
    }
    c.result = rc;
    // The key, ASC and ASCQ come from the sense data Check just stored, so they are meaningful
    // only for a check-condition result.
    if (rc == kScsiCheckSense) {
        c.senseKey = SenseKey(sense_);
        c.asc = SenseAsc(sense_);
        c.ascq = SenseAscq(sense_);
    }
    if (logFile_) {
        // Writes one line per command, in the form "12 00 00 00 24 00 out=0 in=36 -> rc", with the
        // sense appended on a check condition.
        std::fprintf(logFile_, "%s out=%u in=%u -> %d", Hex(c.cdb.data(), c.cdb.size()).c_str(),
                     c.dataOutLength, c.dataInLength, rc);
        if (rc == kScsiCheckSense) std::fprintf(logFile_, " %X/%02X/%02X", c.senseKey, c.asc, c.ascq);
        std::fputc('\n', logFile_);
    }
    log_.push_back(std::move(c));
    return rc;
}

// Consumes one insert request: a pending InsertBlank call first, otherwise the sidecar file
// imageFile + ".insert". The file counts only if this call deletes it, so each signal swaps in at
// most one disc. Without an image file, only InsertBlank works.
bool CSimulatedRecorder::TakeInsertSignal() {
    if (insertRequested_) {
        insertRequested_ = false;
        return true;
    }
    const std::string signal = options_.imageFile + ".insert";
    return !options_.imageFile.empty() && ::unlink(signal.c_str()) == 0;
}

void CSimulatedRecorder::InsertBlank() { insertRequested_ = true; }

// The user at the drive: with the tray open, a disc swap happens by itself
// one command later, or (manual) when asked for.
void CSimulatedRecorder::MoveTray() {
    if (profile_ == 0) return;
    // In automatic mode, opening the tray resets commandsWhileOpen_, and the second non-eject
    // command afterwards swaps the disc, so the first still sees an open tray. In manual mode the
    // swap waits for an insert signal while the tray is open or the disc is gone; short-circuiting
    // means the signal is consumed only when a swap can happen.
    const bool swap = options_.manualSwap ? (trayOpen_ || state_ == EDiscState::kNone) && TakeInsertSignal()
                                          : trayOpen_ && ++commandsWhileOpen_ > 1;
    // A swap also closes the tray.
    if (swap) {
        trayOpen_ = false;
        InsertFreshDisc();
    }
}

int CSimulatedRecorder::Handle(const uint8_t* cdb, uint8_t* in, uint32_t inLength,
                               const uint8_t* out, uint32_t outLength) {
    const uint8_t op = cdb[0];
    // START STOP UNIT moves the tray itself, so it is neither counted as a command while the tray
    // is open nor allowed to trigger a swap.
    if (op != 0x1B) MoveTray();
    // Commands that work without a disc.
    switch (op) {
        case 0x12: {  // INQUIRY
            // Fixed 44-byte identification; only the product string changes, depending on whether
            // the drive qualifies as a recorder.
            uint8_t d[44] = {0x05, 0x80, 0x05, 0x32, 39};
            std::memcpy(d + 8, "LUMIVALE", 8);
            std::memcpy(d + 16, options_.recorder ? "SIMULATED DVDRW " : "SIMULATED DVD   ", 16);
            std::memcpy(d + 32, "1.0 ", 4);
            std::memcpy(d + 36, "SIM     ", 8);
            Reply(in, inLength, d, sizeof d);
            return kScsiGood;
        }
        case 0x1B: {  // START STOP UNIT
            // Eject (load/eject set, start clear) opens the tray and restarts the automatic-swap
            // count; in manual mode it also removes the disc. Load with start set closes an open
            // tray and inserts a blank, except in manual mode with no pending signal, where the
            // drive stays empty.
            const int loej = cdb[4] & 0x02, start = cdb[4] & 0x01;
            if (loej && !start) {
                trayOpen_ = true;
                commandsWhileOpen_ = 0;
                // The user takes the recorded disc out.
                if (options_.manualSwap) state_ = EDiscState::kNone;
            } else if (loej && start && trayOpen_) {
                trayOpen_ = false;
                if (profile_ != 0 && (!options_.manualSwap || TakeInsertSignal())) InsertFreshDisc();
            }
            return kScsiGood;
        }
        case 0x46: return OpGetConfiguration(cdb, in, inLength);
        case 0x5A: return OpModeSense(cdb, in, inLength);
        case 0x55: return OpModeSelect(cdb, out, outLength);
        case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
        case 0xBB:  // SET CD SPEED
            return kScsiGood;
        case 0x5C: {  // READ BUFFER CAPACITY
            // The drive recorded some of its buffer since the last query.
            bufferFree_ = std::min(kBufferSize, bufferFree_ + 16 * 1024);
            uint8_t d[12] = {0, 10};
            PutBE32(d, 4, kBufferSize);
            PutBE32(d, 8, bufferFree_);
            Reply(in, inLength, d, sizeof d);
            return kScsiGood;
        }
        default: break;
    }
    if (state_ == EDiscState::kNone || trayOpen_) return Check(2, 0x3A, 0);  // no medium
    switch (op) {
        case 0x00:  // TEST UNIT READY
        case 0x01:  // REZERO UNIT
        case 0x54:  // SEND OPC INFORMATION
            return kScsiGood;
        case 0x51: return OpDiscInfo(in, inLength);
        case 0x52: return OpTrackInfo(cdb, in, inLength);
        case 0x23: return OpFormatCapacities(in, inLength);
        case 0x04: return OpFormat(cdb, out, outLength);
        case 0x2A: return OpWrite(cdb, out, outLength);
        case 0x28: return OpRead(cdb, in, inLength);
        case 0x25: {  // READ CAPACITY
            uint8_t d[8] = {};
            // Reports the last recorded block, nextWritable_ - 1, or 0 when nothing is recorded,
            // so an empty disc and a one-block disc answer alike.
            PutBE32(d, 0, nextWritable_ ? nextWritable_ - 1 : 0);
            PutBE32(d, 4, kBlock);
            Reply(in, inLength, d, sizeof d);
            return kScsiGood;
        }
        case 0xB6:  // SET STREAMING
            // Accepts only a 28-byte parameter list whose length in the CDB matches the data sent;
            // the list's content is ignored.
            if (GetBE16(cdb, 9) != 28 || outLength != 28) return Check(5, 0x24, 0);
            return kScsiGood;
        case 0x53: {  // RESERVE TRACK
            // Only dvd-r, dvd-rw and dvd+r (0x1B) accept a reservation, once per blank disc, of 1
            // to capacityBlocks blocks. For dvd-r and dvd-rw it bounds the writes; for all three
            // it sets the track end that OpTrackInfo reports.
            const uint32_t blocks = GetBE32(cdb, 5);
            if (options_.refuseReserve) return Check(5, 0x72, 0x05);
            if (!SequentialMinus() && profile_ != 0x1B) return Check(5, 0x20, 0);
            if (state_ != EDiscState::kBlank || reserved_ != 0) return Check(5, 0x2C, 0);
            if (blocks == 0 || blocks > options_.capacityBlocks) return Check(5, 0x24, 0);
            reserved_ = blocks;
            return kScsiGood;
        }
        case 0x35:  // SYNCHRONIZE CACHE
            // A sequential disc is finished once the reserved track is filled: a test recording is
            // discarded, and a real one closes the disc. Before the track is full, or on other
            // media, the command changes nothing.
            if (SequentialMinus() && reserved_ && nextWritable_ >= reserved_) {
                if (testWrite_) {
                    // A test recording leaves the disc as it was.
                    state_ = EDiscState::kBlank;
                    reserved_ = 0;
                    nextWritable_ = 0;
                } else {
                    state_ = EDiscState::kClosed;  // session at once ends with the track
                }
            }
            return kScsiGood;
        case 0x5B: {  // CLOSE TRACK/SESSION
            // dvd+r needs the track closed (function 1) before function 2 or 5 may close the disc.
            // dvd+rw accepts only function 2, and other media accept any function without a state
            // change.
            const int function = cdb[2] & 0x07;
            if (options_.refuseClose) return Check(3, 0x73, 0x00);  // power calibration area error
            if (profile_ == 0x1B) {
                if (function == 1) trackClosed_ = true;
                else if (function == 5 || function == 2) {
                    if (!trackClosed_) return Check(5, 0x2C, 0);
                    state_ = EDiscState::kClosed;
                }
                return kScsiGood;
            }
            if (profile_ == 0x1A) return function == 2 ? kScsiGood : Check(5, 0x24, 0);
            return kScsiGood;
        }
        default: return Check(5, 0x20, 0);  // invalid command operation code
    }
}

// The host buffer must be exactly count blocks (READ(10) layout: LBA at byte 2, count at byte 7).
// Reads past nextWritable_ fail even when the store holds data there, and a read the store cannot
// satisfy reports the unrecovered read error.
int CSimulatedRecorder::OpRead(const uint8_t* cdb, uint8_t* in, uint32_t inLength) {
    const uint32_t lba = GetBE32(cdb, 2);
    const uint32_t count = GetBE16(cdb, 7);
    if (!in || inLength != count * kBlock) return Check(5, 0x24, 0);
    if (count == 0) return kScsiGood;
    // Only what was recorded can be read (a blank area has no data).
    if (uint64_t(lba) + count > nextWritable_) return Check(5, 0x21, 0x00);
    const size_t offset = size_t(lba) * kBlock, bytes = size_t(count) * kBlock;
    if (store_ < 0) {
        if (memory_.size() < offset + bytes) return Check(3, 0x11, 0x00);  // unrecovered read error
        std::memcpy(in, memory_.data() + offset, bytes);
    } else {
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(store_, in + done, bytes - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Check(3, 0x11, 0x00);
            done += size_t(n);
        }
    }
    const int64_t damaged = options_.damagedLba;
    // A configured damaged block inside the range has byte 100 inverted in the returned data only,
    // so the store stays intact. For example, lba 10, count 4 and damage 12 flip in[2*2048+100] =
    // in[4196].
    if (damaged >= int64_t(lba) && damaged < int64_t(lba) + count) in[size_t(damaged - lba) * kBlock + 100] ^= 0xFF;
    return kScsiGood;
}

int CSimulatedRecorder::OpWrite(const uint8_t* cdb, const uint8_t* out, uint32_t outLength) {
    const uint32_t lba = GetBE32(cdb, 2);
    const uint32_t count = GetBE16(cdb, 7);
    // Requires a non-empty transfer exactly count blocks long.
    if (!out || outLength != count * kBlock || count == 0) return Check(5, 0x24, 0);
    const bool burnable = SequentialMinus() || profile_ == 0x1A || profile_ == 0x1B;
    if (!burnable) return Check(5, 0x30, 0x05);  // cannot write this medium
    if (state_ == EDiscState::kClosed) return Check(5, 0x21, 0x02);
    // Counts every WRITE that reaches this point, so notready=2 makes the first two answer not
    // ready and lets the third proceed.
    ++writesSeen_;
    if (writesSeen_ <= options_.notReadyWrites) return Check(2, 0x04, 0x08);  // long write in progress
    if (SequentialMinus()) {
        // Session at once: the reserved track, from its start, in order.
        if (!writePageSet_ || (writePage_[2] & 0x0F) != 2 || (writePage_[4] & 0x0F) != 8)
            return Check(5, 0x2C, 0);
        // Each write must also follow a MODE SELECT with the values checked above. It must start
        // exactly at nextWritable_ and end within the reservation. For example, with 1000 blocks
        // reserved and 992 written, a 16-block write at 992 fails while an 8-block one succeeds.
        if (reserved_ == 0 || lba != nextWritable_ || uint64_t(lba) + count > reserved_)
            return Check(5, 0x21, 0x02);
    } else if (profile_ == 0x1B) {
        // dvd+r is sequential from nextWritable_ up to full capacity and needs no reservation.
        if (lba != nextWritable_ || uint64_t(lba) + count > options_.capacityBlocks)
            return Check(5, 0x21, 0x02);
    } else {
        // Only dvd+rw reaches here; it allows writes anywhere below capacity once formatted.
        if (!formatted_) return Check(2, 0x04, 0x04);  // not ready: format in progress / unformatted
        if (uint64_t(lba) + count > options_.capacityBlocks) return Check(5, 0x21, 0x00);
    }
    // The injected error fires when the configured block lies inside the write's range, before
    // anything is stored.
    if (options_.writeErrorLba >= 0 && options_.writeErrorLba >= int64_t(lba) &&
        options_.writeErrorLba < int64_t(lba) + count)
        return Check(3, 0x0C, 0x00);
    // A test write stores nothing and leaves state_ unchanged. It still advances nextWritable_ and
    // fills the buffer, so SYNCHRONIZE CACHE can see the test track as full.
    if (!testWrite_ && !StoreBlocks(lba, out, count)) return Check(3, 0x0C, 0x00);
    bufferFree_ = bufferFree_ > outLength ? bufferFree_ - outLength : 0;
    // max keeps the recorded extent when dvd+rw rewrites lower blocks.
    nextWritable_ = std::max(nextWritable_, lba + count);
    if (!testWrite_) state_ = EDiscState::kWritten;
    return kScsiGood;
}

// Answers only page 0x2A, which needs no disc, and page 0x05, which needs one; other pages fail.
// The reply is an 8-byte header followed by the page.
int CSimulatedRecorder::OpModeSense(const uint8_t* cdb, uint8_t* in, uint32_t inLength) {
    const int page = cdb[2] & 0x3F;
    std::vector<uint8_t> d(8, 0);
    if (page == 0x2A) {
        uint8_t p[32] = {0x2A, 30};
        p[2] = 0x08 | 0x10 | 0x20;                         // DVD-ROM, DVD-R, DVD-RAM read
        p[3] = options_.recorder ? (0x01 | 0x02 | 0x10) : 0;  // CD-R, CD-RW, DVD-R write
        p[4] = options_.bufferUnderrunFree ? 0x80 : 0;
        d.insert(d.end(), p, p + sizeof p);
    } else if (page == 0x05) {
        if (state_ == EDiscState::kNone || trayOpen_) return Check(2, 0x3A, 0);
        uint8_t p[56];
        // Returns the page last accepted by MODE SELECT, otherwise a default page.
        if (writePageSet_) {
            std::memcpy(p, writePage_, sizeof p);
        } else {
            std::memset(p, 0, sizeof p);
            p[0] = 0x85;  // savable
            p[1] = 0x36;
            p[2] = 0x41;  // buffer-underrun-free, track at once
            p[3] = 0x05;
            p[4] = 0x08;
        }
        d.insert(d.end(), p, p + sizeof p);
    } else {
        return Check(5, 0x24, 0);
    }
    // The first two bytes count everything after them; with page 0x2A the reply is 40 bytes, so
    // the field holds 38.
    PutBE16(d.data(), 0, uint32_t(d.size() - 2));
    Reply(in, inLength, d.data(), d.size());
    return kScsiGood;
}

int CSimulatedRecorder::OpModeSelect(const uint8_t* cdb, const uint8_t* out, uint32_t outLength) {
    const uint32_t listLength = GetBE16(cdb, 7);
    // Requires bit 0x10 of CDB byte 1 and a list exactly as long as the CDB says. The list is an
    // 8-byte header, then a descriptor of the length in bytes 6-7, then one page that must end the
    // list. For example, a 64-byte list with no descriptor needs page[1] = 54.
    if ((cdb[1] & 0x10) == 0 || !out || outLength != listLength || listLength < 10)
        return Check(5, 0x24, 0);
    const uint8_t* page = out + 8 + GetBE16(out, 6);
    // Ensures page[1] lies inside the list before it is read.
    if (page + 2 > out + listLength) return Check(5, 0x1A, 0);
    const uint32_t pageLength = uint32_t(page[1]) + 2;
    if (page + pageLength != out + listLength) return Check(5, 0x1A, 0);  // parameter list length error
    if ((page[0] & 0x3F) != 0x05) return Check(5, 0x26, 0);
    if (state_ == EDiscState::kNone || trayOpen_) return Check(2, 0x3A, 0);
    // Pages longer than the 56-byte buffer are refused; shorter ones are zero-padded below.
    if (pageLength > sizeof writePage_) return Check(5, 0x26, 0);
    // Bit 0x10 of page byte 2 requests a test recording, which OpWrite and SYNCHRONIZE CACHE then
    // honour.
    const bool test = (page[2] & 0x10) != 0;
    // DVD+R and DVD+RW have no test recording.
    if (test && (profile_ == 0x1A || profile_ == 0x1B)) return Check(5, 0x26, 0);
    std::memset(writePage_, 0, sizeof writePage_);
    std::memcpy(writePage_, page, pageLength);
    writePageSet_ = true;
    testWrite_ = test;
    return kScsiGood;
}

int CSimulatedRecorder::OpGetConfiguration(const uint8_t* cdb, uint8_t* in, uint32_t inLength) {
    // The header always carries the current profile, or 0 with no usable disc. Only a request of
    // type 2 starting at feature 0x0021 on a recorder adds an 8-byte descriptor. Its low bit is
    // set only with a sequential dvd-r or dvd-rw disc loaded, and byte 6 follows the
    // buffer-underrun-free option.
    const int rt = cdb[1] & 0x03;
    const uint32_t start = GetBE16(cdb, 2);
    const bool disc = state_ != EDiscState::kNone && !trayOpen_;
    std::vector<uint8_t> d(8, 0);
    PutBE16(d.data(), 6, disc ? uint32_t(profile_) : 0);
    if (rt == 2 && start == 0x0021 && options_.recorder) {
        uint8_t f[8] = {0x00, 0x21, uint8_t(0x04 | ((disc && SequentialMinus()) ? 1 : 0)), 4};
        PutBE16(f, 4, 0x0001);
        f[6] = options_.bufferUnderrunFree ? 1 : 0;
        d.insert(d.end(), f, f + sizeof f);
    }
    // The length field counts the bytes after itself, so it is 4 without the descriptor and 12
    // with it.
    PutBE32(d.data(), 0, uint32_t(d.size() - 4));
    Reply(in, inLength, d.data(), d.size());
    return kScsiGood;
}

int CSimulatedRecorder::OpDiscInfo(uint8_t* in, uint32_t inLength) {
    uint8_t d[34] = {};
    PutBE16(d, 0, 32);
    int status = 0, session = 0;
    // Byte 2 combines status (low bits) and session (shifted by 2): blank 0/0, written 1/1, closed
    // or formatted 2/3. For example, a closed dvd+r gives 0x0E, and a closed dvd-rw gives 0x1E
    // because bit 0x10 is added for profiles 0x1A and 0x14.
    switch (state_) {
        case EDiscState::kBlank: status = 0; session = 0; break;
        case EDiscState::kWritten: status = 1; session = 1; break;
        case EDiscState::kFormatted:
        case EDiscState::kClosed: status = 2; session = 3; break;
        default: break;
    }
    d[2] = uint8_t(status | session << 2 | ((profile_ == 0x1A || profile_ == 0x14) ? 0x10 : 0));
    d[3] = 1;
    d[4] = 1;
    d[5] = 1;
    d[6] = 1;
    Reply(in, inLength, d, sizeof d);
    return kScsiGood;
}

int CSimulatedRecorder::OpTrackInfo(const uint8_t* cdb, uint8_t* in, uint32_t inLength) {
    // Describes only track 1 (address type 1, number 1).
    if ((cdb[1] & 0x03) != 1 || GetBE32(cdb, 2) != 1) return Check(5, 0x24, 0);
    uint8_t d[48] = {};
    PutBE16(d, 0, 46);
    d[2] = 1;
    d[3] = 1;
    d[5] = SequentialMinus() ? 5 : 4;
    d[6] = state_ == EDiscState::kBlank ? 0x40 : 0;
    d[7] = 0x01;  // next writable address valid
    // The track ends at the reservation when there is one, otherwise at capacity, and the free
    // count is floored at 0. For example, 1000 reserved with 400 written reports next writable
    // 400, free 600 and size 1000.
    const uint32_t end = reserved_ ? reserved_ : options_.capacityBlocks;
    PutBE32(d, 12, nextWritable_);
    PutBE32(d, 16, end > nextWritable_ ? end - nextWritable_ : 0);
    PutBE32(d, 20, 16);
    PutBE32(d, 24, end);
    Reply(in, inLength, d, sizeof d);
    return kScsiGood;
}

// Lists the current capacity descriptor, marked formatted or unformatted. For dvd+rw it adds a
// second descriptor with 0x26 in the upper six bits of byte 4, the same value OpFormat demands.
// Byte 3 holds the list length, 8 or 16.
int CSimulatedRecorder::OpFormatCapacities(uint8_t* in, uint32_t inLength) {
    std::vector<uint8_t> d(4, 0);
    uint8_t current[8] = {};
    PutBE32(current, 0, options_.capacityBlocks);
    current[4] = formatted_ ? 2 : 1;  // formatted / unformatted medium
    PutBE24(current, 5, kBlock);
    d.insert(d.end(), current, current + 8);
    if (profile_ == 0x1A) {
        uint8_t full[8] = {};
        PutBE32(full, 0, options_.capacityBlocks);
        full[4] = 0x26 << 2;
        d.insert(d.end(), full, full + 8);
    }
    d[3] = uint8_t(d.size() - 4);
    Reply(in, inLength, d.data(), d.size());
    return kScsiGood;
}

// Only dvd+rw formats, and only with CDB byte 1 equal to 0x11 and a 12-byte list asking for full
// capacity with type 0x26. Success marks the disc formatted, empties the store and rewinds
// nextWritable_, leaving kFormatted until the first write makes it kWritten.
int CSimulatedRecorder::OpFormat(const uint8_t* cdb, const uint8_t* out, uint32_t outLength) {
    if (profile_ != 0x1A) return Check(5, 0x30, 0x05);
    if (cdb[1] != 0x11 || !out || outLength != 12) return Check(5, 0x24, 0);
    if ((out[1] & 0x80) == 0 || GetBE16(out, 2) != 8 || (out[8] >> 2) != 0x26 ||
        GetBE32(out, 4) != options_.capacityBlocks)
        return Check(5, 0x26, 0);
    formatted_ = true;
    state_ = EDiscState::kFormatted;
    nextWritable_ = 0;
    ResetStore();
    return kScsiGood;
}

}  // namespace lumivale
