#pragma once
// Thread priorities on Linux: the nice value of one thread (not the whole
// process), so that a pipeline can let its critical stage run first and the
// stages behind it fill the time that stage leaves idle.

#include <functional>

namespace lumivale {

// Raises the calling thread's nice value by `steps` (a lower priority, up to
// 19). True when it was set. A thread cannot take the priority back without
// privileges, so only threads that end with the work lower themselves.
bool LowerThreadPriority(int steps);

// Runs `work` on a thread of its own at `steps` lower priority and returns
// when it is done; threads that `work` starts inherit that priority. Runs it
// on the calling thread when no thread can be had.
void RunAtLowerPriority(int steps, const std::function<void()>& work);

}  // namespace lumivale
