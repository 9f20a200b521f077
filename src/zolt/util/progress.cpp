/*
 * Counts work from several threads and redraws one status line at limited intervals. advance()
 * adds to an atomic counter, then competes for the next drawing slot; the winner draws under
 * draw_mutex_, which also guards shown_width_ and finished_. finish() takes the same mutex, blanks
 * the line and stops later drawing.
 */
#include "zolt/util/progress.hpp"

#include <fmt/format.h>

namespace zolt::util {
namespace {

constexpr std::int64_t kRedrawIntervalNs = 100'000'000;

}  // namespace

ProgressMeter::ProgressMeter(std::string label, std::uint64_t total, bool enabled, Stream stream,
                             std::chrono::milliseconds delay)
    : label_(std::move(label)),
      total_(total),
      enabled_(enabled),
      stream_(stream),
      start_(Clock::now()),
      delay_(delay),
      next_draw_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count()) {}

ProgressMeter::~ProgressMeter() { finish(); }

bool ProgressMeter::stderr_is_terminal() { return is_terminal(Stream::err); }

void ProgressMeter::advance(std::uint64_t n) {
    const std::uint64_t done = done_.fetch_add(n, std::memory_order_relaxed) + n;
    if (!enabled_) return;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    std::int64_t due = next_draw_ns_.load(std::memory_order_relaxed);
    if (now < due) return;
    // One caller wins the slot; the others carry on without waiting.
    if (!next_draw_ns_.compare_exchange_strong(due, now + kRedrawIntervalNs)) return;
    // If the mutex is busy the redraw is dropped, not queued; the count itself is already added.
    std::unique_lock lock(draw_mutex_, std::try_to_lock);
    if (lock.owns_lock() && !finished_) draw(done);
}

void ProgressMeter::draw(std::uint64_t done) {
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    const std::string text = total > 0 ? fmt::format("{}: {}/{}", label_, done, total)
                                        : fmt::format("{}: {}", label_, done);
    // Spaces cover what a longer earlier line left behind, since "\r" moves the cursor without
    // erasing.
    const std::size_t pad = shown_width_ > text.size() ? shown_width_ - text.size() : 0;
    write(stream_, fmt::format("\r{}{:{}}", text, "", pad));
    shown_width_ = std::max(shown_width_, text.size());
}

void ProgressMeter::finish() {
    std::lock_guard lock(draw_mutex_);
    if (finished_) return;
    finished_ = true;
    if (shown_width_ > 0) {
        write(stream_, fmt::format("\r{:{}}\r", "", shown_width_));
    }
}

}  // namespace zolt::util
