/*
 * Converts pictures into 4:2:0 and scales them into an output frame. RgbToYuv420 hands row pairs
 * to the dispatched rgbRowPair kernel, the two packed 4:2:2 readers share one loop, and
 * FlipVertical and SwapChroma work plane by plane in place. CPictureFitter gets the band and
 * filter from ComputeFitBand, blackens the rest with PaintBars, then runs either BilinearResample
 * or two CMitchellResampler objects whose filter tables persist while sizes repeat. Yuv420ToRgb
 * goes the other way for display.
 */
#include "picture/pixel_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/picture_kernels.h"

namespace lumivale {

void RgbToYuv420(const uint8_t* src, int srcStride, CYUV420Image& dst, int rows, int bytesPerPixel,
                 bool redFirst) {
    // Nothing is written for an empty picture, a null source or a pixel size other than 3 or 4
    // bytes.
    if (dst.Empty() || !src || (bytesPerPixel != 3 && bytesPerPixel != 4)) return;
    // Clamped to the picture height and rounded down to even, since each kernel call fills two
    // luma rows and one chroma row: 7 rows give 6, and 0 or 1 give no call.
    rows = std::min(rows, dst.height) & ~1;
    const auto& prim = PictureKernelTable();
    for (int y = 0; y < rows; y += 2) {
        // Output row y is source row rows - 1 - y: the source is bottom-up.
        const uint8_t* top = src + std::ptrdiff_t(rows - 1 - y) * srcStride;
        const uint8_t* bottom = src + std::ptrdiff_t(rows - 2 - y) * srcStride;
        prim.rgbRowPair(top, bottom, bytesPerPixel, redFirst ? 1 : 0, dst.Y + y * dst.lumaStride,
                        dst.Y + (y + 1) * dst.lumaStride, dst.Cb + (y / 2) * dst.chromaStride,
                        dst.Cr + (y / 2) * dst.chromaStride, dst.width);
    }
}

namespace {

// yOff/cbOff/crOff: byte positions of Y0, Cb, Cr in a 4-byte group (Y1 = Y0 + 2).
void Packed422ToYuv420(const uint8_t* src, CYUV420Image& dst, int srcStride, int yOff, int cbOff,
                       int crOff) {
    if (dst.Empty() || !src) return;
    if (srcStride == 0) srcStride = dst.width * 2;
    // Each 4-byte group holds two luma samples and one Cb/Cr pair, so a row has width / 2 groups.
    const int cw = dst.width / 2;
    for (int y = 0; y < dst.height; ++y) {
        const uint8_t* s = src + std::ptrdiff_t(y) * srcStride;
        uint8_t* yrow = dst.Y + y * dst.lumaStride;
        uint8_t* cb = dst.Cb + (y / 2) * dst.chromaStride;
        uint8_t* cr = dst.Cr + (y / 2) * dst.chromaStride;
        for (int x = 0; x < cw; ++x, s += 4) {
            yrow[2 * x] = s[yOff];
            yrow[2 * x + 1] = s[yOff + 2];
            // Even rows store the chroma pair, and the next odd row averages into it, rounding
            // down: 100 then 103 leaves 101.
            if ((y & 1) == 0) {
                cb[x] = s[cbOff];
                cr[x] = s[crOff];
            } else {
                cb[x] = uint8_t((cb[x] + s[cbOff]) >> 1);
                cr[x] = uint8_t((cr[x] + s[crOff]) >> 1);
            }
        }
    }
}

void FlipPlane(uint8_t* plane, int width, int rows, int stride) {
    // One row of scratch; rows i and rows - 1 - i are swapped through it, and the middle row of an
    // odd count stays where it is.
    std::vector<uint8_t> tmp(static_cast<size_t>(width));
    for (int i = 0; i < rows / 2; ++i) {
        uint8_t* a = plane + i * stride;
        uint8_t* b = plane + (rows - 1 - i) * stride;
        std::memcpy(tmp.data(), a, size_t(width));
        std::memcpy(a, b, size_t(width));
        std::memcpy(b, tmp.data(), size_t(width));
    }
}

// The Mitchell-Netravali cubic with B = C = 1/3, symmetric in x: 8/9 at 0, 1/18 at 1, and zero
// from 2 on.
double Mitchell(double x) {
    x = std::fabs(x);
    if (x < 1.0) return 7.0 / 6.0 * x * x * x - 2.0 * x * x + 8.0 / 9.0;
    if (x < 2.0) return -7.0 / 18.0 * x * x * x + 2.0 * x * x - 10.0 / 3.0 * x + 16.0 / 9.0;
    return 0.0;
}

}  // namespace

void Yuy2ToYuv420(const uint8_t* src, CYUV420Image& dst, int srcStride) {
    Packed422ToYuv420(src, dst, srcStride, 0, 1, 3);
}

void UyvyToYuv420(const uint8_t* src, CYUV420Image& dst, int srcStride) {
    Packed422ToYuv420(src, dst, srcStride, 1, 0, 2);
}

void SwapChroma(CYUV420Image& image) {
    if (image.Empty()) return;
    std::swap_ranges(image.Cb, image.Cb + image.chromaSize, image.Cr);
}

void FlipVertical(CYUV420Image& image) {
    if (image.Empty()) return;
    FlipPlane(image.Y, image.width, image.height, image.lumaStride);
    FlipPlane(image.Cb, image.width / 2, image.height / 2, image.chromaStride);
    FlipPlane(image.Cr, image.width / 2, image.height / 2, image.chromaStride);
}

void BilinearResample(const uint8_t* src, int w, int h, int srcStride, uint8_t* dst, int dstStride,
                      int W, int H) {
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return;
    std::vector<int> x0(static_cast<size_t>(W)), x1(static_cast<size_t>(W)), wx(static_cast<size_t>(W));
    const double sx = double(w) / W, sy = double(h) / H;
    for (int x = 0; x < W; ++x) {
        const double u = x * sx;
        // x0 is the sample at or left of u, kept inside the row, and x1 is its right neighbour, or
        // x0 itself at the last column, so reads never pass w - 1.
        x0[size_t(x)] = std::min(int(std::floor(u)), w - 1);
        x1[size_t(x)] = x0[size_t(x)] + 1 < w ? x0[size_t(x)] + 1 : x0[size_t(x)];
        // The fractional part in 1/256 steps, 0..255. For w = 4 and W = 3, output 1 has u = 1.333,
        // x0 = 1, x1 = 2 and wx = 85.
        wx[size_t(x)] = int((u - std::floor(u)) * 256.0);
    }
    for (int y = 0; y < H; ++y) {
        const double v = y * sy;
        const int y0 = std::min(int(std::floor(v)), h - 1);
        const int y1 = y0 + 1 < h ? y0 + 1 : y0;
        // The two weights of a pair always add up to 256, so flat areas keep
        // their level (white stays 255).
        const int wy1 = int((v - std::floor(v)) * 256.0), wy0 = 256 - wy1;
        const uint8_t* r0 = src + std::ptrdiff_t(y0) * srcStride;
        const uint8_t* r1 = src + std::ptrdiff_t(y1) * srcStride;
        uint8_t* d = dst + std::ptrdiff_t(y) * dstStride;
        for (int x = 0; x < W; ++x) {
            const int a = x0[size_t(x)], b = x1[size_t(x)], w1 = wx[size_t(x)], w0 = 256 - w1;
            const int top = r0[a] * w0 + r0[b] * w1;
            const int bot = r1[a] * w0 + r1[b] * w1;
            // The two 8-bit weightings give a factor of 65536, which the shift removes by
            // truncation. The largest sum, 255 * 256 * 256, fits an int.
            d[x] = uint8_t((top * wy0 + bot * wy1) >> 16);
        }
    }
}

void CMitchellResampler::BuildAxis(Axis& axis, int s, int d) {
    axis.src = s;
    axis.dst = d;
    // Enlarging keeps scale 1 and a support of 2, which gives four taps. Shrinking widens the
    // support by source / destination, so 1000 to 250 gives support 8 and 16 taps.
    const double scale = std::min(double(d) / s, 1.0);
    const double support = 2.0 / scale;
    const int taps = int(std::ceil(2.0 * support));
    axis.taps = taps;
    axis.first.assign(size_t(d), 0);
    axis.weights.assign(size_t(d) * size_t(taps), 0);
    std::vector<double> wt(static_cast<size_t>(taps));
    for (int j = 0; j < d; ++j) {
        // The centre of output j in source coordinates, (j + 0.5) * s / d - 0.5; enlarging 2 to 4
        // gives -0.25, 0.25, 0.75 and 1.25.
        const double c = double(s - d) / (2.0 * d) + double(j) * s / d;
        // The window ends at the sample under c + support, but not past s - 1, and starts taps - 1
        // before that, never below 0. Taps that then land past the end get weight zero.
        const int first = std::max(std::min(int(c + support), s - 1) - taps + 1, 0);
        axis.first[size_t(j)] = first;
        double sum = 0;
        for (int t = 0; t < taps; ++t) {
            // Mitchell values are negative beyond distance 1, so single weights can be negative
            // and the filtered sums can overshoot 0..255.
            wt[size_t(t)] = first + t < s ? Mitchell((first + t - c) * scale) : 0.0;
            sum += wt[size_t(t)];
        }
        if (sum == 0) {  // cannot happen for sane sizes; keep the nearest sample
            wt.assign(size_t(taps), 0.0);
            wt[0] = sum = 1.0;
        }
        // Differences of rounded cumulative sums: the integers add up to 256.
        double cum = 0;
        int prev = 0;
        for (int t = 0; t < taps; ++t) {
            cum += wt[size_t(t)] / sum;
            // Rounding the running total rather than each weight makes the last value round(256 *
            // 1) = 256, so the weights of every output total 256.
            const int r = int(std::lround(cum * 256.0));
            axis.weights[size_t(j) * size_t(taps) + size_t(t)] = int16_t(r - prev);
            prev = r;
        }
    }
}

void CMitchellResampler::Resample(const uint8_t* src, int w, int h, int srcStride, uint8_t* dst,
                                  int dstStride, int W, int H) {
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return;
    // Each axis table is rebuilt only when its source or destination size differs from the
    // previous call.
    if (hor_.src != w || hor_.dst != W) BuildAxis(hor_, w, W);
    if (ver_.src != h || ver_.dst != H) BuildAxis(ver_, h, H);
    const int ht = hor_.taps, vt = ver_.taps;
    // Each source row is read through a copy that repeats its last sample
    // for the taps reaching past it, so the sums need no bounds checks (and
    // with room for the vector kernels' sixteen-byte reads).
    temp_.resize(size_t(W) * size_t(h) + size_t(w) + size_t(ht) + 16);
    uint8_t* const row = temp_.data() + size_t(W) * size_t(h);
    const int* const firstX = hor_.first.data();
    const int16_t* const weightsX = hor_.weights.data();
    const PictureKernels& kernels = PictureKernelTable();
    for (int y = 0; y < h; ++y) {
        std::memcpy(row, src + std::ptrdiff_t(y) * srcStride, size_t(w));
        // The ht copies of the last sample cover any tap past w - 1 that BuildAxis can place.
        std::memset(row + w, row[w - 1], size_t(ht));
        uint8_t* t = temp_.data() + size_t(y) * size_t(W);
        // Four taps, which any enlargement has, go to the dispatched kernel; wider filters take
        // the scalar loop below.
        if (ht == 4) {
            kernels.mitchellRow(row, firstX, weightsX, t, W);
            continue;
        }
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = row + firstX[x];
            const int16_t* wt = weightsX + size_t(x) * size_t(ht);
            int acc = 0;
            for (int k = 0; k < ht; ++k) acc += wt[k] * p[k];
            // The weights total 256, so the shift normalises, and the clamp catches overshoot from
            // the negative lobes.
            t[x] = uint8_t(std::clamp(acc >> 8, 0, 255));
        }
    }
    // Down the columns: the same sums over whole rows at a time.
    std::vector<int>& acc = columnSums_;
    acc.resize(size_t(W));
    std::vector<const uint8_t*> rows(static_cast<size_t>(vt));
    for (int y = 0; y < H; ++y) {
        const int f = ver_.first[size_t(y)];
        const int16_t* wt = &ver_.weights[size_t(y) * size_t(vt)];
        // Tap rows past the last row are clamped to h - 1; BuildAxis gives such taps weight zero.
        for (int k = 0; k < vt; ++k) rows[size_t(k)] = temp_.data() + size_t(std::min(f + k, h - 1)) * size_t(W);
        uint8_t* d = dst + std::ptrdiff_t(y) * dstStride;
        if (vt == 4) {
            kernels.mitchellColumns(rows.data(), wt, d, W);
            continue;
        }
        // columnSums_ keeps the accumulator allocated between calls, so it only needs zeroing for
        // each output row.
        std::fill(acc.begin(), acc.end(), 0);
        for (int k = 0; k < vt; ++k) {
            const uint8_t* r = rows[size_t(k)];
            const int wk = wt[k];
            for (int x = 0; x < W; ++x) acc[size_t(x)] += wk * r[x];
        }
        for (int x = 0; x < W; ++x) d[x] = uint8_t(std::clamp(acc[size_t(x)] >> 8, 0, 255));
    }
}

FitBand ComputeFitBand(int W, int H, int w, int h) {
    FitBand band;
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return band;
    // The height the source would take if scaled to the full destination width.
    const int64_t h1 = int64_t(W) * h / w;
    int64_t a;
    // A source no wider in shape than the destination gets all H rows, and is scaled to the full W
    // x H.
    if (h1 >= H) {
        a = H;
    } else if (int64_t(w) * 10 > int64_t(h) * 16) {
        const int64_t wide = int64_t(H) * h * 16 / (int64_t(w) * 9);
        a = wide < H ? wide : H;
    } else {
        // Otherwise the band keeps the source's shape: 640 x 480 into 720 x 576 gives 540 rows
        // starting at row 18.
        a = h1;
    }
    // At least two rows, so the band always covers a chroma row.
    if (a < 2) a = 2;
    band.height = int(a);
    band.top = (H - band.height) / 2;
    // Mitchell only when neither axis shrinks; any shrink uses bilinear.
    band.mitchell = w <= W && h <= band.height;
    return band;
}

void PaintBars(CYUV420Image& dst, int top, int height) {
    const int H = dst.height;
    const int below = std::min(H, top + height);
    // Whole strides are filled, so row padding is set as well; rows from top + height on are the
    // lower bar.
    std::memset(dst.Y, 0, size_t(top) * size_t(dst.lumaStride));
    std::memset(dst.Y + size_t(below) * size_t(dst.lumaStride), 0, size_t(H - below) * size_t(dst.lumaStride));
    // Chroma bars span half the luma row counts and are filled with 128, the neutral chroma value.
    const int ct = top / 2, cb = std::min(H / 2, ct + height / 2);
    for (uint8_t* plane : {dst.Cb, dst.Cr}) {
        std::memset(plane, 128, size_t(ct) * size_t(dst.chromaStride));
        std::memset(plane + size_t(cb) * size_t(dst.chromaStride), 128, size_t(H / 2 - cb) * size_t(dst.chromaStride));
    }
}

bool CPictureFitter::Fit(CYUV420Image& dst, const CYUV420Image& src) {
    if (dst.Empty() || src.Empty()) return false;
    const FitBand band = ComputeFitBand(dst.width, dst.height, src.width, src.height);
    const int W = dst.width;
    // Bars are painted black each time, so a reused picture never keeps an
    // earlier picture's rows where a bar now is.
    PaintBars(dst, band.top, band.height);
    const int ct = band.top / 2;
    uint8_t* y = dst.Y + size_t(band.top) * size_t(dst.lumaStride);
    uint8_t* u = dst.Cb + size_t(ct) * size_t(dst.chromaStride);
    uint8_t* v = dst.Cr + size_t(ct) * size_t(dst.chromaStride);
    const int sw = src.width, sh = src.height;
    // Cb and Cr have equal sizes, so the second chroma call reuses the tables the first one built,
    // and luma_ keeps its own.
    if (band.mitchell) {
        luma_.Resample(src.Y, sw, sh, src.lumaStride, y, dst.lumaStride, W, band.height);
        chroma_.Resample(src.Cb, sw / 2, sh / 2, src.chromaStride, u, dst.chromaStride, W / 2, band.height / 2);
        chroma_.Resample(src.Cr, sw / 2, sh / 2, src.chromaStride, v, dst.chromaStride, W / 2, band.height / 2);
    } else {
        BilinearResample(src.Y, sw, sh, src.lumaStride, y, dst.lumaStride, W, band.height);
        BilinearResample(src.Cb, sw / 2, sh / 2, src.chromaStride, u, dst.chromaStride, W / 2, band.height / 2);
        BilinearResample(src.Cr, sw / 2, sh / 2, src.chromaStride, v, dst.chromaStride, W / 2, band.height / 2);
    }
    return true;
}

bool FitPicture(CYUV420Image& dst, const CYUV420Image& src) {
    // thread_local: each thread keeps its own fitter, tables and scratch, and no thread shares
    // them with another.
    thread_local CPictureFitter fitter;
    return fitter.Fit(dst, src);
}

void Yuv420ToRgb(const CYUV420Image& src, uint8_t* dst) {
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* luma = src.Y + y * src.lumaStride;
        const uint8_t* cb = src.Cb + (y / 2) * src.chromaStride;
        const uint8_t* cr = src.Cr + (y / 2) * src.chromaStride;
        // Output rows are packed at width * 3 bytes, with no stride.
        uint8_t* out = dst + size_t(y) * size_t(src.width) * 3;
        for (int x = 0; x < src.width; ++x) {
            // 16.16 fixed point: 1.164 (Y - 16), 1.596 Cr, 0.813 Cr, 0.391 Cb, 2.018 Cb.
            const int c = (luma[x] - 16) * 76309;
            const int d = cb[x / 2] - 128, e = cr[x / 2] - 128;
            // Red, green and blue in that order, with 32768 rounding to nearest. Y = 16 gives 0,
            // and Y = 235 with neutral chroma gives 255.
            out[3 * x] = clamp((c + 104597 * e + 32768) >> 16);
            out[3 * x + 1] = clamp((c - 25675 * d - 53279 * e + 32768) >> 16);
            out[3 * x + 2] = clamp((c + 132201 * d + 32768) >> 16);
        }
    }
}

}  // namespace lumivale
