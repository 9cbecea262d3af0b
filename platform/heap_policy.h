#pragma once
// How the process's heap treats large blocks, set once at start.

namespace lumivale {

// Blocks of 128 KiB and more are mapped from the system one by one and go
// back to it when freed. The C library would otherwise raise that limit as
// soon as one such block is freed and serve later ones from the heap, where
// a block grown by steps (FFmpeg's index of a long AVI or MP4 file) leaves
// every earlier copy behind as a hole the heap keeps: a two-hour title then
// holds several megabytes more than the index itself.
void KeepLargeBlocksMapped();

}  // namespace lumivale
