#pragma once
#include <cstddef>
#include <vector>

namespace zolt::forcefield {

// The most recent values of a series, at most `capacity` of them, oldest first. Storage grows
// with the values pushed, so a large capacity costs nothing until it is used.
class SlidingWindow {
public:
    explicit SlidingWindow(std::size_t capacity) : capacity_(capacity) {}

    // Appends a value, dropping the oldest when the window is full.
    void push(double value) {
        if (capacity_ == 0) return;
        if (values_.size() < capacity_) {
            values_.push_back(value);
            return;
        }
        values_[first_] = value;
        first_ = (first_ + 1) % values_.size();
    }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    std::size_t capacity() const { return capacity_; }

    // Sum in order from the oldest value.
    double sum() const {
        double total = 0.0;
        for (std::size_t k = 0; k < values_.size(); ++k) total += values_[(first_ + k) % values_.size()];
        return total;
    }

    // The newest value, or 0 when empty.
    double newest() const {
        if (values_.empty()) return 0.0;
        return values_[(first_ + values_.size() - 1) % values_.size()];
    }

private:
    std::size_t capacity_;
    std::vector<double> values_;
    std::size_t first_ = 0;  // index of the oldest value once the window is full
};

}  // namespace zolt::forcefield
