#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include "core/diag_log.h"

namespace lumivale {

bool LowerThreadPriority(int steps) {
    if (steps <= 0) return true;
    // With PRIO_PROCESS and a thread id, Linux sets the nice value of that
    // one thread.
    const id_t tid = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, tid, std::min(19, now + steps)) == 0;
}

void RunAtLowerPriority(int steps, const std::function<void()>& work) {
    // What the work throws is thrown again here, as if it had run here.
    std::exception_ptr thrown;
    try {
        std::thread thread([&] {
            if (!LowerThreadPriority(steps)) Log("thread priority: cannot lower it by %d", steps);
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
        });
        thread.join();
    } catch (const std::system_error&) {
        work();
        return;
    }
    if (thrown) std::rethrow_exception(thrown);
}

}  // namespace lumivale
