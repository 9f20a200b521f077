/*
 * Holds one process-wide check and its interval in atomics, while each thread keeps its own time
 * of the last run.
 */
#include "zolt/util/interrupt.hpp"

#include <atomic>

namespace zolt::util {
namespace {

std::atomic<InterruptCheck> g_check{nullptr};
std::atomic<std::chrono::steady_clock::rep> g_interval{0};

}  // namespace

InterruptCheck set_interrupt_check(InterruptCheck check, std::chrono::milliseconds interval) {
    g_interval.store(std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval).count());
    return g_check.exchange(check);
}

void check_interrupt() {
    const InterruptCheck check = g_check.load(std::memory_order_relaxed);
    if (check == nullptr) return;
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point last{};
    const Clock::time_point now = Clock::now();
    // A zero `last` means this thread has not run a check yet, so its first call runs it whatever
    // the interval.
    if (last != Clock::time_point{} && now - last < Clock::duration(g_interval.load(std::memory_order_relaxed))) return;
    // Set before the call, so that a check that throws also starts a new interval.
    last = now;
    check();
}

}  // namespace zolt::util
