/*
 * Reads a JPEG, PNG, TIFF, GIF or BMP picture into 8-bit RGB, three bytes per pixel with rows
 * top-down, choosing the decoder by the file's first bytes rather than its name. ReadImageFile
 * turns exceptions into failures; the file is first loaded whole, bounded at 512 MiB, and the
 * JPEG, PNG and BMP decoders work on those bytes, while TIFF and GIF are opened again by path
 * through their libraries. Every decoder checks the picture's size against maxPixels before making
 * its pixel buffer. JPEG's EXIF orientation is applied after decoding, and ResizeRgb scales a
 * decoded picture with a separable triangle filter.
 */
#include "platform/image_reader.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include "core/regular_file.h"
#include "platform/jpeg_error.h"

namespace lumivale {

namespace {

// Stores the reason only when the caller asked for one and always returns false, so decoders can
// end with return Fail(...).
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Both sides must be 1 to 65535 and the area at most maxPixels; in int64_t the product cannot
// overflow. A 4000 x 3000 photo (12 000 000 pixels) passes only when maxPixels is at least that.
bool SizeAcceptable(int64_t w, int64_t h, int64_t maxPixels) {
    return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= maxPixels;
}

// A picture file larger than this is no photo we can show.
constexpr uint64_t kMaxImageFileBytes = uint64_t(512) << 20;

// Appends to `bytes` in 64 KiB chunks. The size limit is checked again while reading because the
// file can grow after IsRegularFileUpTo looked at it; a file that grew past the limit, or a read
// error, gives false.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    if (!IsRegularFileUpTo(path, kMaxImageFileBytes)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> chunk(1 << 16);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + long(n));
        if (bytes.size() > kMaxImageFileBytes) break;  // grew while being read
    }
    const bool ok = !std::ferror(f) && bytes.size() <= kMaxImageFileBytes;
    std::fclose(f);
    return ok;
}

// Unaligned reads in either byte order: little-endian for BMP and "II" TIFF/EXIF data, big-endian
// for "MM".
uint16_t Get16(const uint8_t* p, bool little) {
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}
uint32_t Get32(const uint8_t* p, bool little) {
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// ---- JPEG -----------------------------------------------------------------

// A file that ends early is refused: a photo half grey is no photo. Other
// warnings (stray bytes in camera files) are harmless.
void JpegMessage(j_common_ptr cinfo, int level) {
    // A negative level is a warning; libjpeg reports data ending early as the warning
    // JWRN_JPEG_EOF and would go on with filler. Here it jumps back to DecodeJpeg's setjmp
    // instead, and every other message is dropped without being printed.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        std::strcpy(err->message, "the file ends early");
        longjmp(err->jump, 1);
    }
}

// Everything that must survive a longjmp lives outside the function that calls setjmp.
struct JpegJob {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    std::vector<uint8_t> row;
    // EXIF orientation 1 means stored as shown; it stays 1 when the file has no EXIF tag.
    int orientation = 1;
    bool cmyk = false;
};

// The error manager is installed before jpeg_create_decompress, so a failure anywhere after this
// point lands at the setjmp below.
bool DecodeJpeg(JpegJob& job, const std::vector<uint8_t>& bytes, int64_t maxPixels, RgbImage& out) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = JpegErrorExit;
    job.err.mgr.emit_message = JpegMessage;
    // Non-zero only when a handler longjmps back; the decompressor is then destroyed and false
    // returned. Locals of this frame changed after setjmp would be indeterminate there, which is
    // why all state lives in `job`.
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Decodes straight from the caller's vector, which must stay alive until decompression ends.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Keeps APP1 markers up to 0xFFFF bytes, the largest a marker can be, so the EXIF block is
    // whole; this must come before jpeg_read_header.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // Refused before any decoding buffer (a progressive picture's is the
    // whole picture) is made.
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height, maxPixels)) {
        std::strcpy(job.err.message, "picture too large");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Only the first APP1 that starts with "Exif\0\0" counts; other APP1 markers are passed over.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            job.orientation = ExifOrientation(m->data, m->data_length);
            break;
        }
    }
    // CMYK and YCCK pictures are both asked for as CMYK (libjpeg converts YCCK itself) and mixed
    // to RGB below; every other colour space is asked for as RGB.
    job.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = job.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Checked again because the output size is settled only by jpeg_start_decompress.
    if (!SizeAcceptable(cinfo.output_width, cinfo.output_height, maxPixels)) {
        std::strcpy(job.err.message, "picture too large");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    const int comps = cinfo.output_components;
    out.width = w;
    out.height = h;
    out.rgb.assign(size_t(w) * h * 3, 0);
    // One scanline of output_components bytes per pixel; each is converted into its row of
    // out.rgb.
    job.row.assign(size_t(w) * comps, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW rows[1] = {job.row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        uint8_t* dst = out.rgb.data() + size_t(y) * w * 3;
        if (comps == 3) {
            std::memcpy(dst, job.row.data(), size_t(w) * 3);
        } else if (comps == 4) {
            // Adobe writes CMYK inverted: the stored values are already 255 - ink.
            for (int x = 0; x < w; ++x) {
                const uint8_t* s = &job.row[size_t(x) * 4];
                // Each stored channel is multiplied by the stored K, both already inverted: C=200
                // with K=128 gives 200*128/255 = 100 in integer division.
                for (int c = 0; c < 3; ++c) dst[x * 3 + c] = uint8_t(s[c] * s[3] / 255);
            }
        } else {
            // One component: the grey value is copied into R, G and B.
            for (int x = 0; x < w; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = job.row[x];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The job is on the heap so the large libjpeg state stays out of this frame; orientation is
// applied only to a picture that decoded.
bool ReadJpeg(const std::vector<uint8_t>& bytes, int64_t maxPixels, RgbImage& out, std::string* error) {
    auto job = std::make_unique<JpegJob>();
    if (!DecodeJpeg(*job, bytes, maxPixels, out)) return Fail(error, std::string("JPEG: ") + job->err.message);
    ApplyOrientation(out, job->orientation);
    return true;
}

// ---- PNG ------------------------------------------------------------------

bool ReadPng(const std::vector<uint8_t>& bytes, int64_t maxPixels, RgbImage& out, std::string* error) {
    // The simplified libpng API wants the structure zeroed and its version set before begin_read.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return Fail(error, std::string("PNG: ") + image.message);
    // The header is read by now, so the size is refused before any pixel buffer exists.
    if (!SizeAcceptable(image.width, image.height, maxPixels)) {
        png_image_free(&image);
        return Fail(error, "PNG: picture too large");
    }
    out.width = int(image.width);
    out.height = int(image.height);
    // Transparent areas are composed onto black, like the bands around a photo.
    const png_color black{0, 0, 0};
    // PNG_FORMAT_FLAG_LINEAR is set when the file's samples are 16-bit.
    if (image.format & PNG_FORMAT_FLAG_LINEAR) {
        // The simplified reader takes 16-bit samples as linear light and would
        // gamma-encode them on the way to 8 bits; photos are already encoded,
        // so the 16-bit samples are read as they are and scaled down.
        image.format = PNG_FORMAT_LINEAR_RGB;
        // PNG_IMAGE_SIZE is in bytes, hence half as many 16-bit samples; a row stride of 0 means
        // rows are packed.
        std::vector<uint16_t> deep(PNG_IMAGE_SIZE(image) / 2);
        if (!png_image_finish_read(&image, &black, deep.data(), 0, nullptr)) {
            png_image_free(&image);
            return Fail(error, std::string("PNG: ") + image.message);
        }
        out.rgb.resize(deep.size());
        // Rounds 0..65535 to 0..255: 32768 gives (32768*255 + 32767) / 65535 = 128, 65535 gives
        // 255; the product fits in unsigned.
        for (size_t i = 0; i < deep.size(); ++i) out.rgb[i] = uint8_t((deep[i] * 255u + 32767u) / 65535u);
        return true;
    }
    // Any 8-bit file, with or without alpha or a palette, is asked for as plain RGB composed onto
    // `black`.
    image.format = PNG_FORMAT_RGB;
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, &black, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return Fail(error, std::string("PNG: ") + image.message);
    }
    return true;
}

// ---- TIFF -----------------------------------------------------------------

bool ReadTiff(const std::string& path, int64_t maxPixels, RgbImage& out, std::string* error) {
    // libtiff prints to stderr by default; failures are reported to our caller instead.
    TIFFSetErrorHandler(nullptr);
    // These handlers are process-wide, so they stay off for every later libtiff use.
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return Fail(error, "TIFF: cannot open");
    uint32_t w = 0, h = 0;
    // When a size tag is missing its value stays 0 and the size check refuses the file.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (!SizeAcceptable(w, h, maxPixels)) {
        TIFFClose(tif);
        return Fail(error, "TIFF: bad picture size");
    }
    std::vector<uint32_t> raster(size_t(w) * h);
    // ORIENTATION_TOPLEFT delivers rows top-down; the last argument 1 stops at the first error, so
    // a damaged file fails rather than being half-read. Only R, G and B are kept from each packed
    // pixel, and alpha is dropped.
    const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    if (!ok) return Fail(error, "TIFF: cannot decode");
    out.width = int(w);
    out.height = int(h);
    out.rgb.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < raster.size(); ++i) {
        out.rgb[i * 3] = uint8_t(TIFFGetR(raster[i]));
        out.rgb[i * 3 + 1] = uint8_t(TIFFGetG(raster[i]));
        out.rgb[i * 3 + 2] = uint8_t(TIFFGetB(raster[i]));
    }
    return true;
}

// ---- GIF ------------------------------------------------------------------

bool ReadGif(const std::string& path, int64_t maxPixels, RgbImage& out, std::string* error) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return Fail(error, std::string("GIF: ") + (GifErrorString(err) ? GifErrorString(err) : "cannot open"));
    // Closes the GIF on every return from here on, failures included.
    struct Closer {
        GifFileType* g;
        ~Closer() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};
    // Only the first frame is shown: records are read up to it, and the rest
    // of an animation is never decoded.
    GraphicsControlBlock gcb{};
    // No index is transparent until a graphics control extension names one.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // Reaching the end of the file before any image is a failure.
        if (DGifGetRecordType(gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE)
            return Fail(error, "GIF: cannot decode");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return Fail(error, "GIF: cannot decode");
            // block[0] is the block's length and a graphics control block needs 4 bytes; a later
            // one before the image overwrites an earlier one.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) DGifExtensionToGCB(block[0], block + 1, &gcb);
            // The extension's remaining sub-blocks must be read through to reach the next record.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return Fail(error, "GIF: cannot decode");
            }
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) break;
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return Fail(error, "GIF: cannot decode");
    const GifImageDesc& d = gif->Image;
    // The logical screen size is the output size; when it is zero the frame's right and bottom
    // edges stand in.
    int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0) {
        w = d.Left + d.Width;
        h = d.Top + d.Height;
    }
    // Both sizes are checked, since the frame's own buffer is made from its size, and a frame
    // larger than the screen is clipped below.
    if (!SizeAcceptable(w, h, maxPixels) || !SizeAcceptable(d.Width, d.Height, maxPixels))
        return Fail(error, "GIF: bad picture size");
    // The frame's local colour table wins over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return Fail(error, "GIF: no colour table");
    // The frame's rows, in the order an interlaced GIF stores them.
    std::vector<GifPixelType> raster(size_t(d.Width) * size_t(d.Height));
    auto row = [&](int y) { return raster.data() + size_t(y) * size_t(d.Width); };
    if (d.Interlace) {
        // Four passes store rows 0, 8, 16..., then 4, 12..., then 2, 6, 10..., then 1, 3, 5...;
        // for 10 rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                if (DGifGetLine(gif, row(y), d.Width) != GIF_OK) return Fail(error, "GIF: cannot decode");
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (DGifGetLine(gif, row(y), d.Width) != GIF_OK) return Fail(error, "GIF: cannot decode");
    }
    out.width = w;
    out.height = h;
    out.rgb.assign(size_t(w) * h * 3, 0);  // the first frame is shown on black
    for (int y = 0; y < d.Height; ++y) {
        const int oy = d.Top + y;
        if (oy < 0 || oy >= h) continue;
        for (int x = 0; x < d.Width; ++x) {
            const int ox = d.Left + x;
            if (ox < 0 || ox >= w) continue;
            const int index = row(y)[x];
            // Transparent indexes and indexes beyond the colour table leave the black background.
            if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
            uint8_t* p = &out.rgb[(size_t(oy) * w + ox) * 3];
            p[0] = map->Colors[index].Red;
            p[1] = map->Colors[index].Green;
            p[2] = map->Colors[index].Blue;
        }
    }
    return true;
}

// ---- BMP ------------------------------------------------------------------

int MaskShift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
// Takes the masked field and stretches it to 0..255: with mask 0x7C00 a field of 31 gives 255 and
// a field of 16 gives 16*255/31 = 131.
uint8_t MaskValue(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    const int s = MaskShift(mask);
    const uint32_t m = mask >> s;
    return uint8_t(((v & mask) >> s) * 255u / m);
}

bool ReadBmp(const std::vector<uint8_t>& b, int64_t maxPixels, RgbImage& out, std::string* error) {
    // 26 bytes are the 14-byte file header plus the 12-byte OS/2 core header, the shortest valid
    // start.
    if (b.size() < 26) return Fail(error, "BMP: file too short");
    const uint32_t dataOffset = Get32(&b[10], true);
    const uint32_t headerSize = Get32(&b[14], true);
    // The info header must lie wholly inside the file, and 14 + headerSize is done in 64 bits so
    // it cannot wrap.
    if (headerSize < 12 || 14 + uint64_t(headerSize) > b.size()) return Fail(error, "BMP: bad header");
    int64_t w, h;
    int bpp;
    uint32_t compression = 0, colours = 0;
    uint32_t masks[3] = {0, 0, 0};
    if (headerSize == 12) {  // OS/2 core header
        w = Get16(&b[18], true);
        // The height is signed: negative means rows are stored top-down.
        h = int16_t(Get16(&b[20], true));
        bpp = Get16(&b[24], true);
    } else {
        if (headerSize < 40) return Fail(error, "BMP: bad header");
        w = int32_t(Get32(&b[18], true));
        h = int32_t(Get32(&b[22], true));
        bpp = Get16(&b[28], true);
        compression = Get32(&b[30], true);
        // Offset 46 is the number of palette entries used; 0 means the full 2^bpp.
        colours = Get32(&b[46], true);
        // Compressions 3 and 6 carry bit masks, read from offset 54 in both header layouts; any
        // other compression but 0 is refused.
        if (compression == 3 || compression == 6) {
            // Masks follow a 40-byte header, or sit inside a V4/V5 header.
            if (14 + 40 + 12 > b.size()) return Fail(error, "BMP: bad header");
            for (int i = 0; i < 3; ++i) masks[i] = Get32(&b[54 + 4 * i], true);
        } else if (compression != 0) {
            return Fail(error, "BMP: compressed bitmaps are not supported");
        }
    }
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (!SizeAcceptable(w, h, maxPixels)) return Fail(error, "BMP: bad picture size");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(error, "BMP: unsupported bit depth");
    // Without masks, 16-bit pixels are 5-5-5 and 32-bit pixels are 8-8-8 with the top byte
    // ignored.
    if (compression == 0 && bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == 0 && bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;

    // Palette: after the info header, 4 bytes per entry (3 for the OS/2 header).
    std::vector<uint8_t> palette;  // R G B triples
    if (bpp <= 8) {
        const size_t entry = headerSize == 12 ? 3 : 4;
        // At most 256 entries are read, and the palette always has 256, so any index a pixel holds
        // reads black at worst.
        size_t count = colours ? colours : (size_t(1) << bpp);
        if (count > 256) count = 256;
        size_t start = 14 + headerSize;
        // With compression 3 and a 40-byte header the three masks come first and push the palette
        // back 12 bytes.
        if (compression == 3 && headerSize == 40) start += 12;  // masks after a short header
        palette.assign(256 * 3, 0);
        // Entries are stored B, G, R; those beyond the end of the file stay black.
        for (size_t i = 0; i < count && start + i * entry + 3 <= b.size(); ++i) {
            palette[i * 3] = b[start + i * entry + 2];
            palette[i * 3 + 1] = b[start + i * entry + 1];
            palette[i * 3 + 2] = b[start + i * entry];
        }
    }
    // Rows are padded to 4 bytes: w = 3 at 24 bits is 72 bits, (72 + 31) / 32 * 4 = 12 bytes, 9 of
    // pixels and 3 of padding.
    const uint64_t stride = (uint64_t(w) * bpp + 31) / 32 * 4;
    // dataOffset is checked first so that the subtraction cannot wrap.
    if (dataOffset > b.size() || stride * uint64_t(h) > b.size() - dataOffset)
        return Fail(error, "BMP: pixel data is truncated");
    out.width = int(w);
    out.height = int(h);
    out.rgb.assign(size_t(w) * h * 3, 0);
    for (int y = 0; y < h; ++y) {
        // Bottom-up files store the last row first, so output row y comes from stored row h - 1 -
        // y.
        const uint8_t* row = &b[dataOffset + stride * uint64_t(topDown ? y : h - 1 - y)];
        uint8_t* dst = &out.rgb[size_t(y) * w * 3];
        for (int x = 0; x < w; ++x, dst += 3) {
            if (bpp <= 8) {
                const int bitPos = x * bpp;
                // Pixels are packed from the high bits down: at 4 bits, x = 3 is bit 12, byte 1,
                // shift 8 - 4 - 4 = 0, the low nibble.
                const int index = (row[bitPos / 8] >> (8 - bpp - bitPos % 8)) & ((1 << bpp) - 1);
                std::memcpy(dst, &palette[size_t(index) * 3], 3);
            } else if (bpp == 24) {
                // 24-bit pixels are stored B, G, R.
                dst[0] = row[x * 3 + 2];
                dst[1] = row[x * 3 + 1];
                dst[2] = row[x * 3];
            } else {
                const uint32_t v = bpp == 16 ? Get16(row + x * 2, true) : Get32(row + x * 4, true);
                for (int c = 0; c < 3; ++c) dst[c] = MaskValue(v, masks[c]);
            }
        }
    }
    return true;
}

}  // namespace

// After the "Exif\0\0" header comes a TIFF header (byte order, 42, offset of the first directory
// counted from that header); the directory's 12-byte entries are searched for tag 0x0112. Anything
// missing, malformed or outside 1..8 gives 1.
int ExifOrientation(const uint8_t* app1, size_t size) {
    if (!app1 || size < 6 + 8 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* t = app1 + 6;
    const size_t n = size - 6;
    bool little;
    if (t[0] == 'I' && t[1] == 'I') little = true;
    else if (t[0] == 'M' && t[1] == 'M') little = false;
    else return 1;
    if (Get16(t + 2, little) != 42) return 1;
    const uint32_t ifd = Get32(t + 4, little);
    // The directory's 2-byte entry count must lie inside the data.
    if (ifd > n || n - ifd < 2) return 1;
    const unsigned count = Get16(t + ifd, little);
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t e = uint64_t(ifd) + 2 + 12ull * i;
        // Entries running past the data end the search.
        if (e + 12 > n) break;
        if (Get16(t + e, little) == 0x0112) {
            // A SHORT value sits in the first two bytes of the entry's 4-byte value field, at
            // entry offset 8.
            const unsigned v = Get16(t + e + 8, little);  // SHORT value, left-justified
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    return 1;
}

// Maps each output pixel back to its source pixel; orientations 5 to 8 swap width and height. With
// 6 and a 4 x 3 picture the output is 3 x 4, and its top-left pixel comes from the source's
// bottom-left (sx = 0, sy = 2).
void ApplyOrientation(RgbImage& image, int orientation) {
    if (orientation <= 1 || orientation > 8 || image.rgb.empty()) return;
    const int w = image.width, h = image.height;
    const bool swap = orientation >= 5;
    const int ow = swap ? h : w, oh = swap ? w : h;
    std::vector<uint8_t> out(image.rgb.size());
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;          // stored turned left: turn right
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;          // stored turned right: turn left
            }
            std::memcpy(&out[(size_t(y) * ow + x) * 3], &image.rgb[(size_t(sy) * w + sx) * 3], 3);
        }
    }
    image.rgb.swap(out);
    image.width = ow;
    image.height = oh;
}

namespace {

// The first source index a sample reads and the weights of it and the indexes after it, summing to
// 1.
struct Tap {
    int first = 0;
    std::vector<float> weights;
};

// Per output sample: the source taps of a triangle filter whose support grows
// with the shrink factor, so that every source pixel contributes when shrinking.
std::vector<Tap> MakeTaps(int src, int dst) {
    std::vector<Tap> taps(dst);
    // Pixel centres are aligned: for src 4, dst 2, scale and support are 2, sample 0 centres at
    // 0.5 and takes source 0, 1, 2 with weights 0.75, 0.75, 0.25, normalised to about 0.43, 0.43,
    // 0.14.
    const double scale = double(src) / dst;
    const double support = scale > 1.0 ? scale : 1.0;
    for (int j = 0; j < dst; ++j) {
        const double centre = (j + 0.5) * scale - 0.5;
        int lo = int(std::floor(centre - support)) + 1;
        int hi = int(std::floor(centre + support));
        if (lo < 0) lo = 0;
        if (hi > src - 1) hi = src - 1;
        // When clamping leaves no source pixel in range, the nearest one is taken alone.
        if (hi < lo) hi = lo = std::min(std::max(int(centre + 0.5), 0), src - 1);
        Tap& t = taps[j];
        t.first = lo;
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            const double wgt = std::max(0.0, 1.0 - std::fabs(i - centre) / support);
            t.weights.push_back(float(wgt));
            sum += wgt;
        }
        // All-zero weights fall back to the first source pixel at full weight, so no sample is
        // lost.
        if (sum <= 0) {
            t.weights.assign(hi - lo + 1, 0.0f);
            t.weights[0] = 1.0f;
            sum = 1;
        }
        for (float& f : t.weights) f = float(f / sum);
    }
    return taps;
}

}  // namespace

// Returns 0 for non-positive sizes or a source buffer shorter than its size says, leaving dst
// untouched. The result is built apart and moved in at the end, so dst may be src.
int ResizeRgb(const RgbImage& src, int width, int height, RgbImage& dst) {
    if (width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0 ||
        src.rgb.size() < size_t(src.width) * src.height * 3)
        return 0;
    const std::vector<Tap> cols = MakeTaps(src.width, width);
    const std::vector<Tap> rows = MakeTaps(src.height, height);
    // Horizontal pass into floats, then vertical pass into bytes.
    std::vector<float> mid(size_t(width) * src.height * 3);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* s = &src.rgb[size_t(y) * src.width * 3];
        float* m = &mid[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            const Tap& t = cols[x];
            float acc[3] = {0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const uint8_t* p = s + (t.first + k) * 3;
                for (int c = 0; c < 3; ++c) acc[c] += t.weights[k] * p[c];
            }
            for (int c = 0; c < 3; ++c) m[x * 3 + c] = acc[c];
        }
    }
    RgbImage result;
    result.width = width;
    result.height = height;
    result.rgb.assign(size_t(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        const Tap& t = rows[y];
        uint8_t* d = &result.rgb[size_t(y) * width * 3];
        for (int x = 0; x < width * 3; ++x) {
            float acc = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) acc += t.weights[k] * mid[(t.first + k) * size_t(width) * 3 + x];
            // Adds 0.5 and clamps to 0..255, so the cast rounds to the nearest value.
            const float v = acc + 0.5f;
            d[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    dst = std::move(result);
    return 1;
}

namespace {

// `out` is cleared first, so a failure never leaves an earlier picture behind.
int ReadImageFileUnguarded(const std::string& path, int64_t maxPixels, RgbImage& out, std::string* error) {
    out = RgbImage{};
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        Fail(error, "not a readable picture file (a regular file of at most 512 MB)");
        return 0;
    }
    bool ok;
    const auto starts = [&](const char* magic, size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
    };
    // TIFF and GIF are read a second time by path because their libraries open files themselves;
    // the bytes here only decide the format.
    if (starts("\xFF\xD8\xFF", 3)) ok = ReadJpeg(bytes, maxPixels, out, error);
    else if (starts("\x89PNG\r\n\x1A\n", 8)) ok = ReadPng(bytes, maxPixels, out, error);
    else if (starts("II*\0", 4) || starts("MM\0*", 4)) ok = ReadTiff(path, maxPixels, out, error);
    else if (starts("GIF87a", 6) || starts("GIF89a", 6)) ok = ReadGif(path, maxPixels, out, error);
    else if (starts("BM", 2)) ok = ReadBmp(bytes, maxPixels, out, error);
    else ok = Fail(error, "not a JPEG, PNG, TIFF, GIF or BMP picture");
    // A decoder that failed midway may have set a size or pixels, so they are cleared.
    if (!ok) out = RgbImage{};
    return ok ? 1 : 0;
}

}  // namespace

// Exceptions (std::bad_alloc for a huge buffer, among others) become a return of 0 with `what()`
// as the reason and an empty picture.
int ReadImageFile(const std::string& path, RgbImage& out, std::string* error, int64_t maxPixels) {
    // The libraries below may throw (memory) or fail in ways of their own;
    // whatever happens, a picture that cannot be read is only a failure.
    try {
        return ReadImageFileUnguarded(path, maxPixels, out, error);
    } catch (const std::exception& e) {
        out = RgbImage{};
        return Fail(error, e.what());
    }
}

}  // namespace lumivale
