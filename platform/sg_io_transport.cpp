/*
 * Sends SCSI commands to optical drives through Linux's SG_IO ioctl. FindOpticalDrives scans sysfs
 * for srN block devices and their scsi_generic sg node, sorted by N. EnumerateDevices opens each
 * of them, or only the configured node, keeps the descriptors and records a reason for each node
 * that would not open. SelectDevice chooses the descriptor Execute uses. Execute builds the
 * request with BuildSgIoRequest, retries the ioctl on EINTR and classifies the result with
 * MapSgIoResult, which stores converted sense in sense_. CloseAll closes the descriptors and
 * clears the selection.
 */
#include "platform/sg_io_transport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lumivale {

namespace {

constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;
// driver_status carries DRIVER_SENSE (08h) beside real driver errors, which
// are its low three bits.
constexpr unsigned kDriverErrorMask = 0x07;

// Descriptor-format sense (response codes 72h/73h) in the fixed format that
// the recorder logic reads: key in byte 2, ASC/ASCQ in bytes 12/13.
void ToFixedSense(const uint8_t* in, int length, uint8_t* out) {
    // out is cleared first, so empty input leaves kSenseLength zero bytes.
    std::memset(out, 0, kSenseLength);
    if (length <= 0) return;
    const uint8_t code = in[0] & 0x7F;
    if ((code == 0x72 || code == 0x73) && length >= 4) {
        // Descriptor current (72h) maps to fixed current (70h), and deferred (73h) to fixed
        // deferred (71h). Byte 7 = 10 is the additional length, marking bytes 8 to 17 as present.
        out[0] = code == 0x72 ? 0x70 : 0x71;
        out[2] = in[1] & 0x0F;
        out[7] = 10;
        out[12] = in[2];
        out[13] = in[3];
        return;
    }
    // Fixed-format or unrecognised sense is copied as is, truncated to kSenseLength.
    std::memcpy(out, in, size_t(std::min(length, kSenseLength)));
}

int OpenDeviceNode(const std::string& path) {
    // O_NONBLOCK lets an empty or open tray be opened at all.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Falls back to read-only when read-write is refused, for example without write permission.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

}  // namespace

int BuildSgIoRequest(sg_io_hdr& hdr, const uint8_t* cdb, int cdbLength, uint8_t* dataIn,
                     uint32_t dataInLength, const uint8_t* dataOut, uint32_t dataOutLength,
                     uint8_t* senseBuffer) {
    std::memset(&hdr, 0, sizeof hdr);
    // hdr is zeroed before any check, so a refused request leaves no stale fields.
    if (!cdb || cdbLength < 1 || cdbLength > 16 || !senseBuffer) return 0;
    hdr.interface_id = 'S';
    hdr.cmdp = const_cast<uint8_t*>(cdb);
    hdr.cmd_len = uint8_t(cdbLength);
    hdr.sbp = senseBuffer;
    hdr.mx_sb_len = kSenseLength;
    hdr.timeout = kSgIoTimeoutMs;
    std::memset(senseBuffer, 0, kSenseLength);
    // Only one direction is set: if both buffers are given, dataIn wins and dataOut is ignored. A
    // buffer of length 0 transfers nothing, while a length with no buffer is refused.
    if (dataIn) {
        if (dataInLength > kMaxScsiTransfer) return 0;
        hdr.dxfer_direction = dataInLength ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
        hdr.dxferp = dataInLength ? dataIn : nullptr;
        hdr.dxfer_len = dataInLength;
    } else if (dataOut) {
        if (dataOutLength > kMaxScsiTransfer) return 0;
        hdr.dxfer_direction = dataOutLength ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
        hdr.dxferp = dataOutLength ? const_cast<uint8_t*>(dataOut) : nullptr;
        hdr.dxfer_len = dataOutLength;
    } else {
        if (dataInLength || dataOutLength) return 0;
        hdr.dxfer_direction = SG_DXFER_NONE;
    }
    return 1;
}

int MapSgIoResult(int ioctlResult, const sg_io_hdr& hdr, const uint8_t* senseBuffer,
                  uint8_t* lastSense) {
    // Transport and driver faults are checked before the SCSI status. A command that failed below
    // the target is therefore reported as failed, whatever status holds.
    if (ioctlResult < 0) return kScsiFailed;
    // The command never reached the target or the host adapter gave up.
    if (hdr.host_status != 0) return kScsiFailed;
    if ((hdr.driver_status & kDriverErrorMask) != 0) return kScsiFailed;
    if (hdr.status == kStatusGood) return kScsiGood;
    if (hdr.status != kStatusCheckCondition) return kScsiFailed;
    const int senseLength = std::min<int>(hdr.sb_len_wr, kSenseLength);
    if (senseLength <= 0) return kScsiFailed;
    ToFixedSense(senseBuffer, senseLength, lastSense);
    // A check condition with sense key 0 gives the caller nothing to act on, so it counts as a
    // plain failure.
    return lastSense[2] != 0 ? kScsiCheckSense : kScsiFailed;
}

std::vector<CSgDevice> FindOpticalDrives(const std::string& sysRoot, const std::string& devRoot) {
    namespace fs = std::filesystem;
    std::vector<std::pair<int, CSgDevice>> found;
    std::error_code ec;
    const fs::path blockDir = fs::path(sysRoot) / "class" / "block";
    // Errors end the scan quietly; a missing class/block directory yields an empty list.
    for (fs::directory_iterator it(blockDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only "sr" followed by digits passes, such as sr0 or sr12. Names such as sda or srx are
        // skipped, so the text given to stoi below is all digits.
        if (name.size() < 3 || name.compare(0, 2, "sr") != 0 ||
            !std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        CSgDevice dev;
        dev.blockPath = devRoot + "/" + name;
        std::error_code ec2;
        const fs::path generic = it->path() / "device" / "scsi_generic";
        for (fs::directory_iterator g(generic, ec2), gend; !ec2 && g != gend; g.increment(ec2)) {
            const std::string sg = g->path().filename().string();
            // The first sg entry is taken. genericPath stays empty when the drive has none.
            if (sg.compare(0, 2, "sg") == 0) {
                dev.genericPath = devRoot + "/" + sg;
                break;
            }
        }
        found.emplace_back(std::stoi(name.substr(2)), dev);
    }
    // Sorting by number puts sr2 before sr10, which name order would not.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CSgDevice> result;
    for (auto& f : found) result.push_back(std::move(f.second));
    return result;
}

CSgIoTransport::CSgIoTransport(std::string onlyDevice) : onlyDevice_(std::move(onlyDevice)) {}

CSgIoTransport::~CSgIoTransport() { CloseAll(); }

void CSgIoTransport::CloseAll() {
    openErrors_.clear();
    for (auto& d : devices_)
        if (d.fd >= 0) ::close(d.fd);
    devices_.clear();
    selected_ = -1;
}

int CSgIoTransport::EnumerateDevices() {
    CloseAll();
    std::vector<CSgDevice> nodes;
    if (!onlyDevice_.empty())
        nodes.push_back({onlyDevice_, {}});
    else
        nodes = FindOpticalDrives();
    for (auto& node : nodes) {
        Device d;
        d.node = node;
        d.fd = OpenDeviceNode(node.blockPath);
        // The sg twin serves where the block node is not ours to open.
        if (d.fd < 0 && !node.genericPath.empty()) d.fd = OpenDeviceNode(node.genericPath);
        if (d.fd < 0) {
            // errno here comes from the last open that failed.
            openErrors_.push_back(node.blockPath + ": " + std::strerror(errno));
            continue;
        }
        devices_.push_back(std::move(d));
    }
    return int(devices_.size());
}

std::string CSgIoTransport::DevicePath(int index) const {
    if (index < 0 || index >= int(devices_.size())) return {};
    return devices_[size_t(index)].node.blockPath;
}

int CSgIoTransport::SelectDevice(int index) {
    if (index < 0 || index >= int(devices_.size())) return 0;
    selected_ = index;
    maxTransfer_ = kMaxScsiTransfer;
    return 1;
}

int CSgIoTransport::Execute(const uint8_t* cdb, int cdbLength, uint8_t* dataIn,
                            uint32_t dataInLength, const uint8_t* dataOut,
                            uint32_t dataOutLength) {
    // Execute needs a SelectDevice after the last enumeration, because CloseAll resets the
    // selection.
    if (selected_ < 0) return kScsiFailed;
    sg_io_hdr_t hdr;
    uint8_t senseBuffer[kSenseLength];
    if (!BuildSgIoRequest(hdr, cdb, cdbLength, dataIn, dataInLength, dataOut, dataOutLength,
                          senseBuffer))
        return kScsiFailed;
    int rc;
    do {
        rc = ::ioctl(devices_[size_t(selected_)].fd, SG_IO, &hdr);
    } while (rc < 0 && errno == EINTR);
    // sense_ is rewritten only for a check condition that returned sense data; every other outcome
    // leaves it unchanged.
    return MapSgIoResult(rc, hdr, senseBuffer, sense_);
}

}  // namespace lumivale
