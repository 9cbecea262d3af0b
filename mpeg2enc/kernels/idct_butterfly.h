#pragma once
// The 8-point inverse DCT as an even and an odd half, written once for any
// arithmetic type: float in the plain kernel, a vector of floats (one
// transform per lane) in the vector kernels. Every version forms the same
// products and sums in the same order (the library is built without fused
// multiply-add), so all give the same floats.
//
// That is 22 products and 28 sums per transform, against 64 of each for
// the product with the basis; even blocks with one or two coefficients,
// which the basis product could skip through, came out no slower this way.

namespace lumivale::mpeg2_kernels {

// c(k)/2 cos(k pi / 16), with c(0) = sqrt(1/2) giving the k = 4 value.
constexpr float kIdctA1 = 0.490392640201615224564f;
constexpr float kIdctA2 = 0.461939766255643378064f;
constexpr float kIdctA3 = 0.415734806151272618540f;
constexpr float kIdctA4 = 0.353553390593273762200f;
constexpr float kIdctA5 = 0.277785116509801112372f;
constexpr float kIdctA6 = 0.191341716182544885865f;
constexpr float kIdctA7 = 0.097545161008064133925f;

// x[n] = sum over k of c(k)/2 X[k] cos((2n + 1) k pi / 16), in place.
template <class V>
__attribute__((always_inline)) inline void Idct8(V (&x)[8]) {
    const V t0 = (x[0] + x[4]) * kIdctA4;
    const V t1 = (x[0] - x[4]) * kIdctA4;
    const V t2 = x[2] * kIdctA2 + x[6] * kIdctA6;
    const V t3 = x[2] * kIdctA6 - x[6] * kIdctA2;
    const V e0 = t0 + t2, e3 = t0 - t2, e1 = t1 + t3, e2 = t1 - t3;
    const V o0 = x[1] * kIdctA1 + x[3] * kIdctA3 + x[5] * kIdctA5 + x[7] * kIdctA7;
    const V o1 = x[1] * kIdctA3 - x[3] * kIdctA7 - x[5] * kIdctA1 - x[7] * kIdctA5;
    const V o2 = x[1] * kIdctA5 - x[3] * kIdctA1 + x[5] * kIdctA7 + x[7] * kIdctA3;
    const V o3 = x[1] * kIdctA7 - x[3] * kIdctA5 + x[5] * kIdctA3 - x[7] * kIdctA1;
    x[0] = e0 + o0;
    x[7] = e0 - o0;
    x[1] = e1 + o1;
    x[6] = e1 - o1;
    x[2] = e2 + o2;
    x[5] = e2 - o2;
    x[3] = e3 + o3;
    x[4] = e3 - o3;
}

}  // namespace lumivale::mpeg2_kernels
