#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "zolt/util/output.hpp"

namespace zolt::util {

// A one-line counter for long reads and analyses ("Frames read: 12", "Frames analysed: 7/50"),
// redrawn in place with "\r" on a stream of the output channel. Nothing is shown until `delay`
// has passed, and nothing at all when disabled, so short runs and redirected output stay clean. advance() may be called from any
// thread; a redraw happens at most every 100 ms and never blocks a caller.
class ProgressMeter {
public:
    ProgressMeter(std::string label, std::uint64_t total, bool enabled, Stream stream = Stream::err,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void advance(std::uint64_t n = 1);
    // Sets the count shown after the slash (0 shows the count alone).
    void set_total(std::uint64_t total) { total_.store(total, std::memory_order_relaxed); }
    // Erases the line when one was shown; later advances show nothing.
    void finish();

    // True when the error stream shows a terminal: the condition for showing progress at all.
    static bool stderr_is_terminal();

private:
    using Clock = std::chrono::steady_clock;
    void draw(std::uint64_t done);

    std::string label_;
    std::atomic<std::uint64_t> total_;
    bool enabled_;
    Stream stream_;
    Clock::time_point start_;
    std::chrono::milliseconds delay_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::int64_t> next_draw_ns_;
    std::mutex draw_mutex_;
    std::size_t shown_width_ = 0;
    bool finished_ = false;
};

}  // namespace zolt::util
