#include "picture/compositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "picture/picture_kernels.h"

namespace lumivale {

void Blend(const CYUV420Image& a, const CYUV420Image& b, double alpha, CYUV420Image& dst) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    const int n = std::min({a.totalSize, b.totalSize, dst.totalSize});
    // Every output byte depends only on its two input bytes: a table of all
    // 65536 pairs, filled with the very same rounding, costs far less than
    // rounding each of a picture's half a million bytes.
    static thread_local std::vector<uint8_t> table(256 * 256);
    // lround of a value that is never negative, without a library call per
    // entry: the whole part, plus one when the (exact) fraction reaches a half.
    for (int av = 0; av < 256; ++av) {
        const double base = av * (1.0 - alpha);
        uint8_t* row = &table[size_t(av) * 256];
        for (int bv = 0; bv < 256; ++bv) {
            const double v = bv * alpha + base;
            const int whole = int(v);
            row[bv] = uint8_t(whole + (v - whole >= 0.5 ? 1 : 0));
        }
    }
    // The planes lie back to back, so one pass covers Y, Cb and Cr.
    const uint8_t* t = table.data();
    for (int i = 0; i < n; ++i) dst.Y[i] = t[size_t(a.Y[i]) * 256 + b.Y[i]];
}

void ResampleWindow(const uint8_t* src, int srcW, int srcH, double x, double y, double w, double h,
                    uint8_t* dst, int dstW, int dstH) {
    if (!src || !dst || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    const double stepX = w / dstW, stepY = h / dstH;
    // Per-column and per-row tables, computed once per picture.
    std::vector<int> ix0(dstW), ix1(dstW), wxs(dstW), iy0(dstH), iy1(dstH), wys(dstH);
    auto table = [](double origin, double step, int i, int limit, int& a, int& b, int& wgt) {
        const double f = origin + i * step;
        int ia = int(std::floor(f));
        const double frac = f - ia;
        ia = std::clamp(ia, 0, limit - 1);
        a = ia;
        b = ia + 1 < limit ? ia + 1 : ia;
        wgt = std::clamp(int(frac * 256), 0, 256);
    };
    for (int i = 0; i < dstW; ++i) table(x, stepX, i, srcW, ix0[i], ix1[i], wxs[i]);
    for (int j = 0; j < dstH; ++j) table(y, stepY, j, srcH, iy0[j], iy1[j], wys[j]);
    // Separable: each output row first blends its two source rows over the
    // columns the window uses (exact 16-bit sums), then blends column pairs.
    // The sums are the same integers as the direct four-tap form, so the
    // bytes are too.
    const int first = *std::min_element(ix0.begin(), ix0.end());
    const int last = *std::max_element(ix1.begin(), ix1.end());
    const int span = last - first + 1;
    std::vector<uint16_t> mix(size_t(span) * kFxPixelBytes);
    for (int i = 0; i < dstW; ++i) {
        ix0[size_t(i)] = (ix0[size_t(i)] - first) * kFxPixelBytes;
        ix1[size_t(i)] = (ix1[size_t(i)] - first) * kFxPixelBytes;
    }
    const PictureKernels& prim = PictureKernelTable();
    const size_t stride = size_t(srcW) * kFxPixelBytes;
    for (int j = 0; j < dstH; ++j) {
        const uint8_t* r0 = src + iy0[size_t(j)] * stride + size_t(first) * kFxPixelBytes;
        const uint8_t* r1 = src + iy1[size_t(j)] * stride + size_t(first) * kFxPixelBytes;
        prim.mixRows(r0, r1, wys[size_t(j)], mix.data(), span * kFxPixelBytes);
        prim.mixColumns(mix.data(), ix0.data(), ix1.data(), wxs.data(), dst + size_t(j) * dstW * kFxPixelBytes, dstW);
    }
}

void GaussianBlur(const uint8_t* src, uint8_t* dst, int w, int h) {
    if (w <= 0 || h <= 0) return;
    constexpr double kSigma = 0.7;
    double k[5];
    double sum = 0;
    for (int i = -2; i <= 2; ++i) sum += k[i + 2] = std::exp(-i * i / (2 * kSigma * kSigma)) / (std::sqrt(2 * M_PI) * kSigma);
    // The five sampled weights add up to 0.9999; normalising keeps white white.
    for (double& v : k) v /= sum;
    std::vector<float> mid(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int i = -2; i <= 2; ++i) {
                    const int xx = std::clamp(x + i, 0, w - 1);
                    acc += k[i + 2] * src[(size_t(y) * w + xx) * kFxPixelBytes + c];
                }
                mid[(size_t(y) * w + x) * 3 + c] = float(acc);
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* d = dst + (size_t(y) * w + x) * kFxPixelBytes;
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int i = -2; i <= 2; ++i) {
                    const int yy = std::clamp(y + i, 0, h - 1);
                    acc += k[i + 2] * mid[(size_t(yy) * w + x) * 3 + c];
                }
                d[c] = uint8_t(std::clamp(std::lround(acc), 0L, 255L));
            }
            d[3] = src[(size_t(y) * w + x) * kFxPixelBytes + 3];
        }
}

}  // namespace lumivale
