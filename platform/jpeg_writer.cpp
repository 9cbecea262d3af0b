/*
 * Encodes an RGB picture to JPEG through libjpeg into a ".part" file beside the destination, and
 * renames it over the destination only after encoding, flushing and closing have all succeeded.
 * Encode owns the libjpeg session: it installs JpegErrorExit, so any libjpeg failure longjmps back
 * to its setjmp, destroys the compressor and returns false with the library's message left in the
 * job. WriteJpegFile checks the picture, clamps the quality, opens the file and turns each failure
 * into a reason through Fail.
 */
#include "platform/jpeg_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "platform/jpeg_error.h"

namespace lumivale {

namespace {

// Everything that must survive a longjmp lives outside the function that calls setjmp.
struct JpegWriteJob {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    std::FILE* file = nullptr;
};

bool Encode(JpegWriteJob& job, const RgbImage& image, int quality) {
    jpeg_compress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = JpegErrorExit;
    // A non-zero return means JpegErrorExit jumped here from a later libjpeg call. Destroying the
    // compressor releases its memory, and err.message already holds the reason.
    if (setjmp(job.err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, job.file);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // next_scanline advances by one for each row written. For a picture 3 pixels wide, row 0
    // starts at byte 0 and row 1 at byte 9.
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row[1] = {const_cast<JSAMPLE*>(image.rgb.data() + size_t(cinfo.next_scanline) * image.width * 3)};
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

int Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return 0;
}

}  // namespace

int WriteJpegFile(const std::string& path, const RgbImage& image, int quality, std::string* error) {
    // The size check guarantees that every row Encode points into lies inside rgb. The dimension
    // cap keeps both sides below JPEG's 16-bit size field.
    if (image.width <= 0 || image.height <= 0 || image.width > 65500 || image.height > 65500 ||
        image.rgb.size() != size_t(image.width) * image.height * 3)
        return Fail(error, "no picture to write");
    // Out-of-range quality is clamped rather than refused: 0 becomes 1 and 150 becomes 100.
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    const std::string part = path + ".part";
    auto job = std::make_unique<JpegWriteJob>();
    job->file = std::fopen(part.c_str(), "wb");
    if (!job->file) return Fail(error, std::strerror(errno));
    const bool encoded = Encode(*job, image, quality);
    // stdio buffers libjpeg's output, so a full disk may only surface at fflush or fclose. That is
    // why both are checked, and the file is closed even after a failed encode.
    const bool flushed = std::fflush(job->file) == 0 && !std::ferror(job->file);
    const bool closed = std::fclose(job->file) == 0;
    if (!encoded || !flushed || !closed) {
        std::remove(part.c_str());
        // Only an encoder failure has a libjpeg message. Otherwise the fault was in flushing or
        // closing.
        return Fail(error, encoded ? std::string("cannot write the file") : std::string(job->err.message));
    }
    // An existing file at path is replaced only here, so any earlier failure leaves it untouched.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return Fail(error, std::strerror(errno));
    }
    return 1;
}

}  // namespace lumivale
