/*
 * Passes a CCaptureSource's sound to the coder; every call forwards to the source, and Open
 * reports only whether it has sound.
 */
#include "media/captured_sound.h"

#include "media/capture_source.h"

namespace lumivale {

int CCapturedSound::Open() { return source_.HasAudio() ? 1 : 0; }

int CCapturedSound::ChannelCount() const { return source_.AudioChannels(); }

int64_t CCapturedSound::StartOnPictureClock() { return source_.AudioStartOnVideoClock(); }

int CCapturedSound::ReadPcm(uint8_t* dest, int bytes) { return source_.ReadPcm(dest, bytes); }

}  // namespace lumivale
