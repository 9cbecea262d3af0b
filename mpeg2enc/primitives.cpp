/*
 * Builds the encoder's kernel table. PlainPrimitives puts a plain C++ kernel in every slot, and
 * BestPrimitives starts from it and lets each supported instruction set overwrite its slots in
 * turn: SSE2 first, then the AVX2 quantisers that also need BMI2, then the other AVX2 kernels, so
 * the last tier to set a slot wins. SetupPrimitives and Primitives share one once-flag over the
 * process-wide table: whichever runs first fills and logs it, and later calls of either only
 * return. SetupPrimitives therefore has to run before anything calls Primitives for its features
 * to count.
 */
#include "mpeg2enc/primitives.h"

#include <mutex>

#include "core/diag_log.h"
#include "mpeg2enc/kernels/kernels.h"
#include "mpeg2enc/quant_tables.h"

namespace lumivale {

namespace {

// Written only inside the call_once on gOnce, which Primitives passes before handing it out, so
// readers see it filled.
EncoderPrimitives gTable;
std::once_flag gOnce;

}  // namespace

EncoderPrimitives PlainPrimitives() {
    using namespace mpeg2_kernels;
    EncoderPrimitives p;
    p.sad16 = Sad16C;
    p.sad16HalfX = Sad16HalfXC;
    p.sad16HalfY = Sad16HalfYC;
    p.sad16HalfXY = Sad16HalfXYC;
    p.sad16HalfRing = Sad16HalfRingC;
    p.deviation16 = Deviation16C;
    p.residual8x8 = Residual8x8C;
    p.residual16x8 = Residual16x8C;
    p.predict = PredictC;
    p.fdct = FdctC;
    p.fdctPair = FdctPairC;
    p.idctAdd = IdctAddC;
    p.idctDcAdd = IdctDcAddC;
    p.quantIntra = QuantIntraC;
    p.quantNonIntra = QuantNonIntraC;
    // The dequantiser slots take the reference functions of quant_tables directly rather than
    // separate plain kernels.
    p.dequantIntra = DequantiseIntra;
    p.dequantNonIntra = DequantiseNonIntra;
    return p;
}

EncoderPrimitives BestPrimitives(const CpuFeatures& cpu) {
    using namespace mpeg2_kernels;
    EncoderPrimitives p = PlainPrimitives();
    if (cpu.sse2) {
        p.sad16 = Sad16Sse2;
        p.sad16HalfX = Sad16HalfXSse2;
        p.sad16HalfY = Sad16HalfYSse2;
        p.sad16HalfXY = Sad16HalfXYSse2;
        p.sad16HalfRing = Sad16HalfRingSse2;
        p.deviation16 = Deviation16Sse2;
        p.residual8x8 = Residual8x8Sse2;
        p.residual16x8 = Residual16x8Sse2;
        p.predict = PredictSse2;
        p.fdct = FdctSse2;
        p.fdctPair = FdctPairSse2;
        p.idctAdd = IdctAddSse2;
        p.quantIntra = QuantIntraSse2;
        p.quantNonIntra = QuantNonIntraSse2;
        p.dequantIntra = DequantIntraSse2;
        p.dequantNonIntra = DequantNonIntraSse2;
    }
    // With AVX2 but not BMI2, the two quantisers keep whatever the SSE2 step left in their slots.
    if (cpu.avx2 && cpu.bmi2) {
        p.quantIntra = QuantIntraAvx2;
        p.quantNonIntra = QuantNonIntraAvx2;
    }
    if (cpu.avx2) {
        p.sad16 = Sad16Avx2;
        p.sad16HalfRing = Sad16HalfRingAvx2;
        p.residual8x8 = Residual8x8Avx2;
        p.residual16x8 = Residual16x8Avx2;
        p.dequantIntra = DequantIntraAvx2;
        p.dequantNonIntra = DequantNonIntraAvx2;
        p.fdctPair = FdctPairAvx2;
        p.idctAdd = IdctAddAvx2;
        p.idctDcAdd = IdctDcAddAvx2;
    }
    return p;
}

const char* PrimitivesTier(const CpuFeatures& cpu) {
    if (cpu.avx2) return cpu.bmi2 ? "AVX2 and BMI2" : "AVX2";
    return cpu.sse2 ? "SSE2" : "plain";
}

namespace {

void FillTable(const CpuFeatures& cpu) {
    gTable = BestPrimitives(cpu);
    Log("Encoder kernels: %s", PrimitivesTier(cpu));
}

}  // namespace

void SetupPrimitives(const CpuFeatures& cpu) {
    std::call_once(gOnce, [&] { FillTable(cpu); });
}

const EncoderPrimitives& Primitives() {
    std::call_once(gOnce, [] { FillTable(DetectCpuFeatures()); });
    return gTable;
}

}  // namespace lumivale
