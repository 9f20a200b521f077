#include "zolt/util/random.hpp"

namespace zolt::util {

std::mt19937_64& thread_rng() {
    thread_local std::mt19937_64 rng = [] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }();
    return rng;
}

double uniform01() { return static_cast<double>(thread_rng()() >> 11) * 0x1.0p-53; }

double uniform(double lo, double hi) { return lo + (hi - lo) * uniform01(); }

std::uint64_t uniform_index(std::uint64_t n) {
    std::uniform_int_distribution<std::uint64_t> dist(0, n - 1);
    return dist(thread_rng());
}

}  // namespace zolt::util
