/*
 * Forwards a CMediaDecoder's sound to the coder as PCM, or as AC-3 bytes when the source's sound
 * is AC-3.
 */
#include "media/decoded_sound.h"

#include "media/media_decoder.h"

namespace lumivale {

int CDecodedSound::Open() { return source_.HasAudio() ? 1 : 0; }

bool CDecodedSound::IsAc3() const { return source_.AudioIsAc3(); }

int CDecodedSound::ChannelCount() const { return source_.AudioChannels(); }

int64_t CDecodedSound::StartOnPictureClock() { return source_.AudioStartOnVideoClock(); }

int CDecodedSound::ReadPcm(uint8_t* dest, int bytes) {
    // One call serves both formats, chosen on each read by the source's format.
    return source_.AudioIsAc3() ? source_.ReadAc3(dest, bytes) : source_.ReadPcm(dest, bytes);
}

}  // namespace lumivale
