#pragma once
#include <cstddef>
#include <vector>

namespace zolt::forcefield {

// The most recent values of a series, at most `capacity` of them, oldest first.
class SlidingWindow {
public:
    explicit SlidingWindow(std::size_t capacity) : values_(capacity) {}

    // Appends a value, dropping the oldest when the window is full.
    void push(double value) {
        if (values_.empty()) return;
        values_[(first_ + count_) % values_.size()] = value;
        if (count_ < values_.size()) ++count_;
        else first_ = (first_ + 1) % values_.size();
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t capacity() const { return values_.size(); }

    // Sum in order from the oldest value.
    double sum() const {
        double total = 0.0;
        for (std::size_t k = 0; k < count_; ++k) total += values_[(first_ + k) % values_.size()];
        return total;
    }

    // The newest value, or 0 when empty.
    double newest() const { return count_ == 0 ? 0.0 : values_[(first_ + count_ - 1) % values_.size()]; }

private:
    std::vector<double> values_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace zolt::forcefield
