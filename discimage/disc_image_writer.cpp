#include "discimage/disc_image_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/progress.h"
#include "core/ui_text.h"
#include "discimage/sector_read_ahead.h"

namespace lumivale {

namespace {

constexpr size_t kSector = 2048;
// Reading runs on a second thread, batches ahead of the writing, so that
// reading the folder and writing the image overlap. 128 KiB batches stay in
// the processor cache between the read and the write: a ring of four 1 MiB
// batches was measured to cost about three times the processor time.
constexpr uint32_t kBatchSectors = 64;
constexpr int kReadAheadBatches = 3;
// An image file's data is handed to the disk every 8 MiB instead of piling
// up in the page cache until the system flushes it.
constexpr uint64_t kFlushBytes = 8u << 20;
constexpr double kDvd5Sectors = 2297888.0;

// write() (offset < 0) or pwrite() at `offset` until all of `n` is written.
bool WriteAll(int fd, const uint8_t* data, size_t n, int64_t offset = -1) {
    while (n > 0) {
        const ssize_t w = offset < 0 ? ::write(fd, data, n) : ::pwrite(fd, data, n, off_t(offset));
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
        if (offset >= 0) offset += w;
    }
    return true;
}

// An image file written at its offsets, its data sent on to the disk as it
// goes.
class CImageFileWriter {
public:
    explicit CImageFileWriter(int fd) : fd_(fd) {}

    bool Write(const uint8_t* data, size_t n, uint64_t offset) {
        if (!WriteAll(fd_, data, n, int64_t(offset))) return false;
        const uint64_t end = offset + n;
        if (end - flushed_ >= kFlushBytes) {
            ::sync_file_range(fd_, off_t(flushed_), off_t(end - flushed_), SYNC_FILE_RANGE_WRITE);
            flushed_ = end;
        }
        return true;
    }

private:
    int fd_;
    uint64_t flushed_ = 0;
};

constexpr int kTemporaryBusy = -2;

// Opens the temporary file of an image under an exclusive lock, emptied; a
// run that finds it locked is told kTemporaryBusy. The lock must be on the
// file now at that name: one that was renamed into the image meanwhile is
// another run's finished image.
int OpenOwnTemporary(const std::string& target) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return kTemporaryBusy;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(target.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            if (::ftruncate(fd, 0) == 0) return fd;
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        ::close(fd);
    }
    return kTemporaryBusy;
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
    const int fd = direct ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                          : OpenOwnTemporary(target);
    if (fd == kTemporaryBusy) {
        result.status = EImageWrite::kBusy;
        result.detail = path;
        return result;
    }
    if (fd < 0) {
        result.status = EImageWrite::kCreateFailed;
        result.detail = target + ": " + std::strerror(errno);
        return result;
    }
    // The temporary file goes while its lock is still held, so that it is
    // never another run's file that is removed.
    auto fail = [&](EImageWrite status, const std::string& detail) {
        if (!direct) ::unlink(target.c_str());
        ::close(fd);
        result.status = status;
        result.detail = detail;
        return result;
    };

    const uint32_t total = source.SectorCount();
    progress.SetCaption(GetText(text::kIsoWriting) + path);
    progress.Update(0, total);
    {
        std::optional<CImageFileWriter> file;
        if (!direct) file.emplace(fd);
        CSectorReadAhead reader(source, kBatchSectors, kBatchSectors, kReadAheadBatches);
        CSectorReadAhead::SBatch batch;
        while (reader.Next(batch)) {
            if (progress.IsCancelled()) return fail(EImageWrite::kCancelled, path);
            if (!batch.ok)
                return fail(EImageWrite::kReadFailed, "sector " + std::to_string(batch.lba + batch.count));
            const size_t bytes = size_t(batch.count) * kSector;
            const bool written = file ? file->Write(batch.data, bytes, uint64_t(batch.lba) * kSector)
                                      : WriteAll(fd, batch.data, bytes);
            if (!written) return fail(EImageWrite::kWriteFailed, path + ": " + std::strerror(errno));
            result.sectorsWritten = batch.lba + batch.count;
            progress.Update(double(result.sectorsWritten), total);
        }
    }
    // Delayed allocation can report a full disk only when the data reaches
    // the disk: it does so before the image takes its name, and the rename
    // happens under the lock.
    if (direct) {
        if (::close(fd) != 0) return SImageWriteResult{EImageWrite::kWriteFailed, path + ": " + std::strerror(errno),
                                                        result.sectorsWritten};
    } else {
        if (::fdatasync(fd) != 0) {
            const int err = errno;
            return fail(EImageWrite::kWriteFailed, path + ": " + std::strerror(err));
        }
        if (::rename(target.c_str(), path.c_str()) != 0) {
            const int err = errno;
            return fail(EImageWrite::kWriteFailed, path + ": " + std::strerror(err));
        }
        ::close(fd);
    }
    result.status = EImageWrite::kDone;
    return result;
}

}  // namespace lumivale
