/*
 * Encodes a WAV file into a Layer II file: a WAV supply feeds a stereo encoder, whose output is
 * copied in kCodedCapacity-byte chunks into a ".part" file. Progress is reported as supplied bytes
 * against the WAV's expected bytes. Every failure path leaves no ".part" file and fills `error`,
 * and the final name appears only through the closing rename.
 */
#include "audio/encode_audio_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/mp2_encoder.h"
#include "audio/wav_file.h"

namespace lumivale {

int EncodeWavToMp2(const std::string& wavPath, const std::string& mp2Path, CProgress* progress,
                   std::string& error) {
    CWavPcmSupply supply;
    if (!supply.Open(wavPath, error)) return 0;
    CMP2Encoder encoder;
    if (!encoder.Start(2, &supply)) {
        error = encoder.ErrorText();
        return 0;
    }
    std::string partPath = mp2Path + ".part";
    std::FILE* out = std::fopen(partPath.c_str(), "wb");
    if (!out) {
        error = "cannot create " + partPath + ": " + std::strerror(errno);
        return 0;
    }
    // Closes and deletes the partial file; returning 0 lets each call site return it directly.
    auto abandon = [&](const std::string& why) {
        error = why;
        std::fclose(out);
        std::remove(partPath.c_str());
        return 0;
    };
    if (progress) progress->SetCaption("Encoding " + wavPath);
    double total = static_cast<double>(supply.ExpectedBytes());
    std::vector<uint8_t> buf(CMP2Encoder::kCodedCapacity);
    for (;;) {
        int n = encoder.ReadCoded(buf.data(), static_cast<int>(buf.size()));
        // ReadCoded gives 0 both at the end and after a failure; the Failed check after the loop
        // tells them apart.
        if (n <= 0) break;
        if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
            return abandon("cannot write " + partPath + ": " + std::strerror(errno));
        if (progress) {
            progress->Update(static_cast<double>(supply.DeliveredBytes()), total);
            if (progress->IsCancelled()) return abandon("encoding cancelled");
        }
    }
    if (encoder.Failed()) return abandon(encoder.ErrorText());
    // A WAV with no samples codes no frames and is refused rather than written as an empty file.
    if (encoder.FramesCoded() == 0) return abandon(wavPath + " holds no audio");
    // A failed close may have lost buffered output, so the file counts as incomplete and is
    // removed.
    if (std::fclose(out) != 0) {
        std::remove(partPath.c_str());
        error = "cannot write " + partPath + ": " + std::strerror(errno);
        return 0;
    }
    if (std::rename(partPath.c_str(), mp2Path.c_str()) != 0) {
        error = "cannot rename " + partPath + " to " + mp2Path + ": " + std::strerror(errno);
        std::remove(partPath.c_str());
        return 0;
    }
    if (progress) progress->Update(total, total);
    return 1;
}

}  // namespace lumivale
