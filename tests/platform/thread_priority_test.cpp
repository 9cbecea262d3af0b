/*
 * Checks that work handed to RunAtLowerPriority runs on its own thread at a raised nice value,
 * which threads it starts inherit, while the caller keeps its own value. Exceptions thrown by the
 * work must reach the caller, and lowering a thread's priority must stop at nice 19.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/thread_priority.h"

namespace lumivale {
namespace {

// On Linux the nice value is kept per thread, so the query names this thread's id from gettid
// rather than the process.
int OwnNice() { return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))); }

TEST(ThreadPriority, WorkRunsLowerOnItsOwnThreadAndTheCallerKeepsItsPriority) {
    const int before = OwnNice();
    int inside = -100, child = -100;
    std::thread::id where;
    RunAtLowerPriority(3, [&] {
        inside = OwnNice();
        where = std::this_thread::get_id();
        // Threads the work starts inherit its priority.
        std::thread([&] { child = OwnNice(); }).join();
    });
    EXPECT_NE(where, std::this_thread::get_id());
    // The nice value is raised by the amount asked but never above 19.
    EXPECT_EQ(inside, std::min(19, before + 3));
    EXPECT_EQ(child, inside);
    EXPECT_EQ(OwnNice(), before);
}

TEST(ThreadPriority, WhatTheWorkThrowsComesBackToTheCaller) {
    EXPECT_THROW(RunAtLowerPriority(1, [] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(ThreadPriority, LoweringStopsAtTheLowestPriority) {
    // This runs on a fresh thread so the test thread's own nice value is left untouched.
    std::thread([] {
        EXPECT_TRUE(LowerThreadPriority(100));
        EXPECT_EQ(OwnNice(), 19);
        EXPECT_TRUE(LowerThreadPriority(1));
        EXPECT_EQ(OwnNice(), 19);
    }).join();
}

}  // namespace
}  // namespace lumivale
