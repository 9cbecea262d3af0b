/*
 * Builds the table of picture kernel function pointers. PlainPictureKernels fills every slot with
 * the C versions, and BestPictureKernels starts from those and overwrites slots by processor
 * feature. PictureKernelTable keeps one such table for the whole process.
 */
#include "picture/picture_kernels.h"

#include "picture/kernels/kernels.h"

namespace lumivale {

PictureKernels PlainPictureKernels() {
    using namespace picture_kernels;
    PictureKernels k;
    k.rgbRowPair = RgbRowPairC;
    k.mixRows = MixRowsC;
    k.mixColumns = MixColumnsC;
    k.shrinkRow = ShrinkRowC;
    k.shrinkColumns = ShrinkColumnsC;
    k.mitchellRow = MitchellRowC;
    k.mitchellColumns = MitchellColumnsC;
    return k;
}

PictureKernels BestPictureKernels(const CpuFeatures& cpu) {
    using namespace picture_kernels;
    PictureKernels k = PlainPictureKernels();
    if (cpu.sse2) {
        k.rgbRowPair = RgbRowPairSse2;
        k.mixRows = MixRowsSse2;
        k.mixColumns = MixColumnsSse2;
    }
    // Checked after SSE2, so AVX2 wins the three slots both offer; only AVX2 replaces the shrink
    // and Mitchell slots.
    if (cpu.avx2) {
        k.rgbRowPair = RgbRowPairAvx2;
        k.mixRows = MixRowsAvx2;
        k.mixColumns = MixColumnsAvx2;
        k.shrinkRow = ShrinkRowAvx2;
        k.shrinkColumns = ShrinkColumnsAvx2;
        k.mitchellRow = MitchellRowAvx2;
        k.mitchellColumns = MitchellColumnsAvx2;
    }
    return k;
}

const PictureKernels& PictureKernelTable() {
    // A function-local static, so detection and filling run once on the first call, and concurrent
    // first calls wait for that to finish.
    static const PictureKernels table = BestPictureKernels(DetectCpuFeatures());
    return table;
}

}  // namespace lumivale
