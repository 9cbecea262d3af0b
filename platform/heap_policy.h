#pragma once
// How the process's heap treats large blocks, set once at start.

namespace lumivale {

// Blocks of 1 MiB and more are mapped from the system one by one and go back
// to it when freed. The C library would otherwise raise that limit to the
// size of any such block once it is freed and serve later ones from the
// heap, where a block grown by steps (FFmpeg's index of a long AVI or MP4
// file) leaves every earlier copy behind as a hole the heap keeps: a
// two-hour title then held several megabytes more than the index itself.
// Smaller blocks stay in the heap: a mapping costs a system call and fresh
// pages every time, and packets (a DV frame is 144 KB) are made and freed
// for every picture. For the same reason the heap keeps up to 2 MiB of free
// memory at its top instead of giving it back at once.
void KeepLargeBlocksMapped();

}  // namespace lumivale
