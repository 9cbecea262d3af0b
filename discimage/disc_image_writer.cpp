#include "discimage/disc_image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/progress.h"
#include "core/ui_text.h"

namespace lumivale {

namespace {

constexpr size_t kSector = 2048;
// 128 KiB per read and write: large enough to keep system calls rare, small
// enough that the batch stays in the processor cache between read and write.
constexpr uint32_t kBatchSectors = 64;
constexpr double kDvd5Sectors = 2297888.0;

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

std::string DataSizeText(uint32_t sectors) {
    char size[32];
    if (sectors >= 512) std::snprintf(size, sizeof size, "%u MB", sectors / 512);
    else std::snprintf(size, sizeof size, "%u KB", sectors * 2);
    char text[256];
    std::snprintf(text, sizeof text, GetText(text::kIsoDataSize).c_str(), size, sectors * 100.0 / kDvd5Sectors);
    return text;
}

SImageWriteResult WriteDiscImage(CSectorSource& source, const std::string& path, CProgress& progress) {
    SImageWriteResult result;
    struct stat st {};
    const bool direct = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    const std::string target = direct ? path : path + ".part";
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.status = EImageWrite::kCreateFailed;
        result.detail = target + ": " + std::strerror(errno);
        return result;
    }
    auto fail = [&](EImageWrite status, const std::string& detail) {
        ::close(fd);
        if (!direct) ::unlink(target.c_str());
        result.status = status;
        result.detail = detail;
        return result;
    };

    const uint32_t total = source.SectorCount();
    std::vector<uint8_t> buffer(size_t(kBatchSectors) * kSector);
    progress.SetCaption(GetText(text::kIsoWriting) + path);
    progress.Update(0, total);
    for (uint32_t lba = 0; lba < total;) {
        if (progress.IsCancelled()) return fail(EImageWrite::kCancelled, path);
        const uint32_t n = std::min(kBatchSectors, total - lba);
        if (!source.ReadSectors(lba, n, buffer.data()))
            return fail(EImageWrite::kReadFailed, "sector " + std::to_string(lba));
        if (!WriteAll(fd, buffer.data(), size_t(n) * kSector))
            return fail(EImageWrite::kWriteFailed, path + ": " + std::strerror(errno));
        lba += n;
        result.sectorsWritten = lba;
        progress.Update(lba, total);
    }
    // Delayed allocation can report a full disk only when the file is closed.
    if (::close(fd) != 0) {
        const int err = errno;
        if (!direct) ::unlink(target.c_str());
        result.status = EImageWrite::kWriteFailed;
        result.detail = path + ": " + std::strerror(err);
        return result;
    }
    if (!direct && ::rename(target.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(target.c_str());
        result.status = EImageWrite::kWriteFailed;
        result.detail = path + ": " + std::strerror(err);
        return result;
    }
    result.status = EImageWrite::kDone;
    return result;
}

}  // namespace lumivale
